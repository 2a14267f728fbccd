// SPDX-License-Identifier: MIT
#pragma once

// A small HTTP/1.1 server on one event loop (epoll, non-blocking sockets): idle and slow
// connections cost a descriptor and a few bytes but never hold up other clients. Request heads
// are bounded in size, line count and time; requests of a connection (also pipelined ones) are
// answered one after the other in order; file bodies go out by sendfile behind their header.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

struct HttpRequest
{
    std::string peer;    // the client's address
    std::string method;  // as sent, e.g. "GET"
    std::string path;    // the target's path, percent-decoded, without the query
    std::string range;   // the Range header's value, empty when absent
    std::string ifRange; // the If-Range header's value, empty when absent
    bool hasIfRange = false;
    std::string body;
};

struct HttpResponse
{
    int status = 200;
    std::string contentType = "application/octet-stream";
    std::string headers; // further header lines, each ending in "\r\n"
    std::string body;    // used when file < 0
    // A file body: count bytes from offset. The descriptor is owned by the response.
    int file = -1;
    int64_t offset = 0;
    int64_t count = 0;
};

// The reason phrase of a status code.
const char *HttpReason(int status);

class HttpServer
{
public:
    using Handler = std::function<void(const HttpRequest &, HttpResponse &)>;
    // Builds the body of a refusal the server makes on its own (bad or oversized requests).
    using ErrorPage = std::function<void(int status, HttpResponse &)>;

    // Limits of a request head (request line and header lines) and of a request body.
    static constexpr size_t kMaxHeadBytes = 16 * 1024;
    static constexpr int kMaxHeaderLines = 100;
    static constexpr int kHeadSeconds = 10;      // from a request's first byte to its end
    static constexpr int kIdleSeconds = 30;      // between requests of a kept-alive connection
    static constexpr int kSendStallSeconds = 60; // a client that stops reading its answer

    // Every answer gets one line on log: "PEER METHOD PATH STATUS LENGTH" (method and path are
    // empty when the request could not be read).
    HttpServer(Handler handler, FILE *log, ErrorPage errorPage, size_t maxBody);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Listens on host:port (port 0: a free port). Returns the port, or -1 with errno set.
    int Listen(const std::string &host, int port);
    // Runs the event loop; returns only on a fatal error (false).
    bool Run();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
