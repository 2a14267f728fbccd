// SPDX-License-Identifier: MIT
#include "baggage/baggage.h"

#include "baggage/baggageremote.h"
#include "baggage/httpremote.h"
#include "baggage/mediahook.h"
#include "util/errors.h"
#include "util/messageservice.h"
#include "util/settings.h"
#include "util/textutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <zlib.h>

namespace {

// Not owned: the current course's container. Atomic: documents read on different threads make
// and destroy their courses at the same time.
std::atomic<TBaggage *> g_current{nullptr};

// Used when the setting is not a number or lies outside 0 to 255, as well as when it is missing.
constexpr quint8 kDefaultScrambleKey = 0x5A;

// Accepts "$5A" as hexadecimal, and otherwise C notation: "0x5A" and "90" give the same key, while
// a leading zero means octal, so "010" is 8. Anything that does not parse or does not fit one byte
// yields the default rather than an error.
quint8 ScrambleKeySetting()
{
    const QString text =
        SettingValue(QStringLiteral("Baggage/ScrambleKey"), int(kDefaultScrambleKey))
            .toString()
            .trimmed();
    bool ok = false;
    const int value =
        text.startsWith(QLatin1Char('$')) ? text.mid(1).toInt(&ok, 16) : text.toInt(&ok, 0);
    return ok && value >= 0 && value <= 255 ? quint8(value) : kDefaultScrambleKey;
}

// The colon counts too, so "C:course.bag" has the folder part "C:".
bool IsDelimiter(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':');
}

// The extension: the text from the last "." that no path delimiter follows.
QString FileExtension(const QString &path)
{
    // Searching backwards stops at whichever comes first: "a.b/c" meets the "/" and has no
    // extension, "x.1.bag" gives ".bag". The dot is part of the result.
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (path[i] == QLatin1Char('.'))
            return path.mid(i);
        if (IsDelimiter(path[i]))
            break;
    }
    return {};
}

// The new extension must bring its own dot. A path without an extension just gains one: "course"
// becomes "course.bag".
QString ChangeFileExtension(const QString &path, const QString &extension)
{
    return path.left(path.size() - FileExtension(path).size()) + extension;
}

// The folder part of a path or URL, with its trailing delimiter.
QString FolderOf(const QString &path)
{
    // "c/d.bag" gives "c/", and a bare file name gives an empty string, which callers that list
    // the folder replace by ".". Folder and remainder can be joined again without adding a
    // delimiter.
    qsizetype i = path.size();
    while (i > 0 && !IsDelimiter(path[i - 1]))
        --i;
    return path.left(i);
}

bool IsRemoteLocation(const QString &location)
{
    return TBaggage::IsHttpUrl(location) || TBaggage::IsHttpBagUrl(location);
}

// A local path whose last element names an existing file in another case resolves to it.
QString ResolveFileCase(const QString &path)
{
    // An exact match wins, so the folder is listed only when the name as given does not exist.
    // URLs pass through untouched because QDir cannot list them.
    if (IsRemoteLocation(path) || QFileInfo(path).exists())
        return path;
    const QString folder = FolderOf(path);
    const QString name = path.mid(folder.size());
    const QStringList files =
        QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
            .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QString &file : files)
        if (file.compare(name, Qt::CaseInsensitive) == 0)
            return folder + file;
    // With no match the path comes back as it was; the caller gets no sign that the file is
    // absent.
    return path;
}

// Identity of a chain member, so that references in a circle are opened once.
QString ChainKey(const QString &location)
{
    // The keys are for comparison, not for opening: a URL loses its case here. Local paths become
    // absolute and lose "." and ".." parts, so "a/../b.bag" and "b.bag" share one key, but their
    // case stays significant.
    if (IsRemoteLocation(location))
        return location.toLower();
    return QDir::cleanPath(QFileInfo(location).absoluteFilePath());
}

// The ".?.bag" siblings of a ".bag" file, by name without regard to case.
QStringList Siblings(const QString &bagPath)
{
    if (IsRemoteLocation(bagPath))
        return {};
    const QString folder = FolderOf(bagPath);
    // For "c/course.bag" the base is "course" and the pattern "course.?.bag". The "?" stands for
    // exactly one character, so "course.1.bag" is found and "course.10.bag" is not.
    const QString base = bagPath.mid(folder.size()).chopped(FileExtension(bagPath).size());
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QStringList names =
        dir.entryList({base + QStringLiteral(".?.bag")}, QDir::Files | QDir::Hidden,
                      QDir::Name | QDir::IgnoreCase);
    QStringList paths;
    for (const QString &name : names)
        paths.append(folder + name);
    return paths;
}

// Reads exactly count bytes or raises "Unexpected EOF".
void ReadOrEof(TStream &stream, void *buffer, qint64 count)
{
    // A count of 0 succeeds without touching the stream or the buffer, which lets an empty
    // directory through.
    if (count > 0 && stream.Read(buffer, count) != count)
        throw EBaggage(QStringLiteral("Unexpected EOF"));
}

// zlib cannot expand beyond about 1032:1; a larger claim cannot be met.
bool CanInflateTo(qint64 compressed, qint64 expected)
{
    // The added 1024 bytes give very short streams some slack. For example, 100 compressed bytes
    // may claim up to 104224 bytes, which is room for 4737 entries of 22 bytes.
    return expected <= compressed * 1032 + 1024;
}

// The most entries a directory may hold: the setting Baggage/MaxDirectoryEntries. A directory of
// a few kilobytes can inflate to millions of entries, and every one is held and listed.
qint64 MaxDirectoryEntries()
{
    constexpr qint64 kDefault = 1000000;
    bool ok = false;
    const qint64 limit =
        SettingValue(QStringLiteral("Baggage/MaxDirectoryEntries"), kDefault).toLongLong(&ok);
    // Zero, a negative number or text that is not a number restores the default; no value switches
    // the limit off.
    return ok && limit > 0 ? limit : kDefault;
}

// ReadDirectory calls this before it allocates anything sized by the count. A directory of exactly
// the limit passes.
void CheckDirectoryEntryCount(qint64 count)
{
    if (const qint64 limit = MaxDirectoryEntries(); count > limit)
        throw EBaggage(QStringLiteral("The baggage directory holds %1 entries, more than the "
                                      "limit of %2 (setting Baggage/MaxDirectoryEntries)!")
                           .arg(count)
                           .arg(limit));
}

// Inflates a zlib stream of exactly `expected` bytes.
QByteArray InflateDirectory(const QByteArray &compressed, qint64 expected)
{
    // Tested before the output buffer is allocated, since expected comes from a count in the
    // file's header.
    if (!CanInflateTo(compressed.size(), expected))
        throw EBaggage(QStringLiteral("Unexpected EOF"));
    QByteArray out(expected, Qt::Uninitialized);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw EBaggage(QStringLiteral("Could not inflate baggage directory!"));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    qint64 produced = 0;
    qint64 consumed = 0;
    int rc = Z_OK;
    while (produced < expected && rc == Z_OK) {
        // zlib counts available bytes in a 32-bit uInt, so input and output are offered in pieces
        // of at most 1 GiB and the totals are kept in 64 bits.
        const qint64 inChunk = std::min<qint64>(compressed.size() - consumed, 1 << 30);
        const qint64 outChunk = std::min<qint64>(expected - produced, 1 << 30);
        z.next_in =
            reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData())) + consumed;
        z.avail_in = uInt(inChunk);
        z.next_out = reinterpret_cast<Bytef *>(out.data()) + produced;
        z.avail_out = uInt(outChunk);
        rc = inflate(&z, Z_NO_FLUSH);
        // inflate lowers avail_in and avail_out by what it used, so the difference from the chunk
        // offered is the progress of this round.
        consumed += inChunk - z.avail_in;
        produced += outChunk - z.avail_out;
        if (rc == Z_BUF_ERROR && consumed == compressed.size())
            break; // input used up before the directory was complete
    }
    // Released before any of the checks below can throw, so zlib's state is freed on failure as
    // well.
    inflateEnd(&z);
    // Running out of input is not treated as corrupt data here: Z_BUF_ERROR and Z_STREAM_END pass,
    // and the length check that follows reports a short result as "Unexpected EOF".
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        throw EBaggage(QStringLiteral("Could not inflate baggage directory!"));
    if (produced < expected)
        throw EBaggage(QStringLiteral("Unexpected EOF"));
    return out;
}

} // namespace

// The media hooks are only stored here. Initialize runs the install hook and Clear the remove
// hook, which takes the two codes away in the reverse order of their installation.
TBaggage::TBaggage()
    : m_scrambleKey(ScrambleKeySetting()), m_remote(std::make_unique<THttpRemote>()),
      m_installMediaHook([] {
          TMediaHook::InstallMediaHook(QStringLiteral("BAG "));
          TMediaHook::InstallMediaHook(QStringLiteral("EXE "));
      }),
      m_removeMediaHook([] {
          TMediaHook::RemoveMediaHook(QStringLiteral("EXE "));
          TMediaHook::RemoveMediaHook(QStringLiteral("BAG "));
      })
{
    // Tagged would come from the program's own file being a marked executable; ELF programs
    // carry no location word, so it starts false and only "/TAGGED" sets it.
}

// The exchange clears the current container only if it is still this one, so destroying one course
// leaves another that has become current in place.
TBaggage::~TBaggage()
{
    // compare_exchange_strong takes the expected value by reference and overwrites it on a
    // mismatch, hence a local copy of the pointer.
    TBaggage *self = this;
    g_current.compare_exchange_strong(self, nullptr);
    // An exception leaving a destructor would end the program, so errors of the Exception family
    // raised while clearing are dropped.
    try {
        Clear();
    } catch (const Exception &) {
    }
}

TBaggage &Baggage()
{
    // Loaded once, so the null check and the returned reference concern the same pointer even if
    // another thread changes g_current in between. The caller has to make sure that the container
    // outlives the reference.
    TBaggage *const current = g_current;
    if (!current)
        throw EBaggage(QStringLiteral("No baggage container is current."));
    return *current;
}

// Passing null is allowed and makes Baggage() throw until another container is set. Ownership
// stays with the caller.
void SetCurrentBaggage(TBaggage *container)
{
    g_current = container;
}

// Expects the whole switch, such as /BAG="my course.bag": the first five characters are dropped
// unchecked, then one pair of matching quotes. The length test keeps a single quote character from
// being taken for a pair.
void TBaggage::Initialize(const QString &text)
{
    Checkpoint("TBaggage.Initialize");
    QString location = text.mid(5);
    if (location.size() >= 2) {
        const QChar first = location.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && location.back() == first)
            location = location.mid(1, location.size() - 2);
    }
    // Installed and counted before Open, so that if Open throws, Clear still finds the count and
    // undoes the installation.
    if (m_installMediaHook) {
        m_installMediaHook();
        ++m_mediaHookInstalls;
    }
    Open(location, nullptr);
}

// The first argument is taken to be the program's own path. If that file carries a baggage it is
// put in the same "/BAG=" form and opened ahead of the switches. HasBaggage may throw here when
// the program points to a sibling ".bag" that cannot be read.
void TBaggage::InitFromCommandLine(bool skipSwitches, const QStringList &arguments)
{
    const QString marker = QStringLiteral("/BAG=");
    QStringList texts;
    if (!arguments.isEmpty() && HasBaggage(arguments.first(), true))
        texts.append(marker + arguments.first());
    if (!skipSwitches)
        for (qsizetype i = 1; i < arguments.size(); ++i)
            if (arguments[i].contains(marker))
                texts.append(arguments[i]);
    for (const QString &text : texts)
        if (text.toUpper().startsWith(marker))
            Initialize(text);
}

// QCoreApplication::arguments() needs an application object; without one the list stays empty and
// nothing is opened.
void TBaggage::InitFromCommandLine(bool skipSwitches)
{
    QStringList arguments;
    if (QCoreApplication::instance())
        arguments = QCoreApplication::arguments();
    InitFromCommandLine(skipSwitches, arguments);
}

// A given stream takes precedence whatever the location says. Otherwise the extension alone
// decides, without looking at the disk, so a folder named "x.bag" is treated as a file. An empty
// location without a stream opens nothing and raises no error.
void TBaggage::Open(const QString &location, TStream *stream)
{
    Checkpoint("TBaggage.Open #1");
    if (stream) {
        OpenStream(location, *stream);
        return;
    }
    const QString extension = FileExtension(location).toUpper();
    if (extension == QLatin1String(".BAG") || extension == QLatin1String(".EXE") ||
        extension == QLatin1String(".DLL"))
        OpenFileChain(location);
    else if (!location.isEmpty())
        OpenFolder(location);
}

// Opens a single baggage from a stream. The continuation word is read but not followed, so no
// siblings or references are added.
void TBaggage::OpenStream(const QString &location, TStream &stream)
{
    auto bag = std::make_unique<TBagObject>(bkMemory, location);
    // GetBaggageLocation examines the bytes at the current position, so the stream must be rewound
    // first; it also moves the position, so a second seek is needed before the directory is read.
    stream.SetPosition(0);
    const qint32 at = GetBaggageLocation(stream, false);
    // A negative location leaves no header to read at a position in the stream.
    if (at < 0)
        throw EBaggage(QStringLiteral("Could not read baggage header!"));
    stream.SetPosition(at);
    qint32 continuation = 0;
    qint64 lowest = 0;
    qint64 highest = 0;
    ReadDirectory(*bag, stream, continuation, false, lowest, highest);
    if (highest > stream.Size())
        ReportBeyondSize(
            QStringLiteral("Baggage header references items beyond actual size for stream!"));
    // Replaces whatever priority the header carried, whereas OpenFileChain keeps one that is not
    // 0.
    bag->Header.SetPriority(NextPriority());
    bag->Data = std::make_unique<TMemoryStream>();
    bag->Data->LoadFromStream(stream);
    bag->Loaded = true;
    AddObject(std::move(bag));
}

void TBaggage::OpenFolder(const QString &location)
{
    QString folder = location;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!QFileInfo(folder).isDir()) {
        // A file of another kind (a plan archive, a text) is no folder that went missing.
        if (const QFileInfo file(location); file.exists() && !file.isDir())
            throw EBaggage(
                QStringLiteral("\"%1\" is not a course: a course is a .bag file or a folder.")
                    .arg(location));
        throw EBaggage(QStringLiteral("Baggage directory does not exist!"));
    }
    auto bag = std::make_unique<TBagObject>(bkFolder, QString());
    bag->FolderPath = folder;
    bag->Header.SetPriority(NextPriority());
    // The raw pointer is kept because the unique_ptr is empty after the move. The scan starts once
    // the object is in the container.
    TBagObject *added = bag.get();
    AddObject(std::move(bag));
    added->StartScan();
}

// Opens the location, then keeps choosing a next member until none is left. With "course.bag" and
// "course.1.bag" in a folder, round 0 opens the first, round 1 queues and opens the second, and
// round 2 finds nothing new and stops. An error in a later member is thrown to the caller, while
// members added before it stay in the container.
void TBaggage::OpenFileChain(const QString &location)
{
    const quint8 kind = bkFile | (IsRemoteLocation(location) ? bkRemote : 0);
    QString current = location;
    QString lastSearched;
    QStringList pending;
    // Holds the key of each location queued or opened by the chain. Since nothing already in it is
    // queued again, circular references come to an end.
    QSet<QString> seen{ChainKey(location)};
    qsizetype j = -1;
    qint32 continuation = 0;
    // Points at an object that m_objects holds by then, so it remains usable after the unique_ptr
    // has been moved away.
    const TBagObject *previous = nullptr;
    const auto addPending = [&](const QString &path) {
        if (!seen.contains(ChainKey(path))) {
            seen.insert(ChainKey(path));
            pending.append(path);
        }
    };
    for (int i = 0;; ++i) {
        if (i > 0) {
            const QString extension = FileExtension(current).toUpper();
            if (extension == QLatin1String(".EXE") || extension == QLatin1String(".DLL")) {
                // An executable with a baggage of its own leads on to the ".bag" of the same path
                // only if its header's continuation word says so. The pending index j does not
                // move in this step.
                if (continuation != kLocationSiblingBag)
                    break;
                current = ChangeFileExtension(current, QStringLiteral(".bag"));
                if (seen.contains(ChainKey(current)))
                    break;
                seen.insert(ChainKey(current));
            } else if (extension == QLatin1String(".BAG")) {
                // j starts at -1, so the first round that follows a ".bag" looks at pending[0]. It
                // advances before the queue grows, and the end test comes after both sources have
                // been added.
                ++j;
                if (current != lastSearched) {
                    for (const QString &sibling : Siblings(current))
                        addPending(sibling);
                    lastSearched = current;
                }
                // Reference entries carry a bare name, which is taken relative to the folder of
                // the baggage that lists it, not the folder where the chain began.
                if (m_followReferences && previous)
                    for (const TBagEntry &entry : previous->Entries)
                        if (entry.IsReference())
                            addPending(FolderOf(previous->Location) + entry.Name());
                if (j >= pending.size())
                    break;
                current = pending[j];
            } else {
                break;
            }
        }
        Checkpoint("TBaggage.Open #2");
        current = ResolveFileCase(current);
        const bool remote = kind & bkRemote;
        TBaggageStreamOptions options = TBaggageStreamOption::External;
        if (remote && FileExtension(current).toUpper() == QLatin1String(".BAG"))
            options |= TBaggageStreamOption::Baggage;
        std::unique_ptr<TBaggageStream> stream = CreateStream(current, options);
        qint32 at = GetBaggageLocation(*stream, false);
        if (at == -1)
            throw EBaggage(QStringLiteral("GetBaggageLocation failed for \"%1\"!").arg(current));
        // The executable holds no baggage itself, so this same round switches to the ".bag" beside
        // it. Marking that file as seen keeps it from being opened again, and since current now
        // ends in ".bag", the next round goes on to siblings and references.
        if (FileExtension(current).toUpper() == QLatin1String(".EXE") &&
            at == kLocationSiblingBag) {
            current = ResolveFileCase(ChangeFileExtension(current, QStringLiteral(".bag")));
            seen.insert(ChainKey(current));
            if (remote)
                options |= TBaggageStreamOption::Baggage;
            stream = CreateStream(current, options);
            at = GetBaggageLocation(*stream, false);
            if (at == -1)
                throw EBaggage(
                    QStringLiteral("GetBaggageLocation failed for \"%1\"!").arg(current));
        }
        auto bag = std::make_unique<TBagObject>(kind, current);
        if (at > stream->Size())
            throw EBaggage(
                QStringLiteral("Baggage location is beyond stream of \"%1\"!").arg(current));
        // Any other negative location leaves no header to read.
        if (at < 0)
            throw EBaggage(QStringLiteral("Could not read baggage header!"));
        stream->SetPosition(at);
        const bool fromServer = remote && !stream->FromCache();
        // Must be switched on before the directory is read; what the stream has recorded is passed
        // to StoreBaggageDirectory after the object has been added.
        if (fromServer)
            stream->SetOptions(stream->Options() | TBaggageStreamOption::Buffered);
        qint64 lowest = 0;
        qint64 highest = 0;
        ReadDirectory(*bag, *stream, continuation, false, lowest, highest);
        // A stream served from the cache is exempt from this check, even if its directory names
        // offsets past its end.
        if (!stream->FromCache() && highest > stream->Size())
            ReportBeyondSize(
                QStringLiteral("Baggage header references items beyond actual size for \"%1\"!")
                    .arg(current));
        // Priority 0 counts as not set, which is also what a version-2 header yields. The third
        // object opened would then get 2.
        if (bag->Priority() == 0)
            bag->Header.SetPriority(NextPriority());
        bag->Loaded = true;
        previous = bag.get();
        AddObject(std::move(bag));
        if (fromServer && m_remote)
            m_remote->StoreBaggageDirectory(*this, current, i, stream->Recorded().Data());
        Checkpoint("TBaggage.Open #3");
    }
}

void TBaggage::AddObject(std::unique_ptr<TBagObject> bag)
{
    // Ownership is given up only after Add has returned; if Add throws, the unique_ptr still frees
    // the object.
    m_objects.Add(bag.get());
    bag.release();
}

// The number of objects already held, reduced to a signed byte: 127 stays 127, 128 becomes -128
// and 256 becomes 0 again.
qint8 TBaggage::NextPriority() const
{
    return qint8(quint8(m_objects.Count() & 0xFF));
}

// Depending on m_raiseErrors this either throws, and the baggage is not added, or shows a warning
// and returns, after which the caller carries on and adds it.
void TBaggage::ReportBeyondSize(const QString &message) const
{
    if (m_raiseErrors)
        throw EBaggage(message);
    MessageService::show(QStringLiteral("Baggage"), message, MsgIcon::Warning);
}

void TBaggage::Clear()
{
    m_objects.Clear();
    // Only what this container installed, so that a Clear without Initialize (or twice)
    // leaves the codes of other containers alone.
    for (; m_mediaHookInstalls > 0; --m_mediaHookInstalls)
        if (m_removeMediaHook)
            m_removeMediaHook();
}

// Asks the enabled objects in the order of m_objects, and the first that has the item wins, so
// this order settles duplicates. The index is -1 unless an object is returned, and is a position
// within that object alone.
TBagObject *TBaggage::Lookup(const QString &name, int &index)
{
    index = -1;
    char key[kBagNameMax];
    const int length = ItemLookupKey(name, key);
    if (length < 0)
        return nullptr;
    const QByteArrayView keyView(key, length);
    // FindItem gets both forms of the name. For "media/introduction.png" the key is cut to
    // "introduction", while the other form stays "introduction.png".
    const QStringView last = QStringView(name).mid(LastElementStart(name));
    for (TBagObject *bag : m_objects) {
        if (bag->Disabled)
            continue;
        int found = -1;
        if (bag->FindItem(keyView, last, found)) {
            index = found;
            return bag;
        }
    }
    return nullptr;
}

// The plain file system is consulted only while no container is open. After that a name exists if
// an item matches it or, with the fallback enabled, if the remote says so.
bool TBaggage::FileExists(const QString &name)
{
    if (m_objects.IsEmpty()) {
        if (m_impersonate)
            throw EBaggage(
                QStringLiteral("Impersonated file access is not available on this platform!"));
        return QFileInfo(name).isFile();
    }
    int index = -1;
    if (Lookup(name, index))
        return true;
    if (m_remoteFallback && m_remote)
        return m_remote->RemoteItemExists(*this, name);
    return false;
}

// The lookup result, which may be null, goes to the remote so that it can decide about a cached
// copy. Without a remote the name is used unchanged and the stream is not marked as cached.
std::unique_ptr<TBaggageStream> TBaggage::CreateStream(const QString &name,
                                                       TBaggageStreamOptions options)
{
    Checkpoint("TBaggage.CreateStream #1");
    QString openName = name;
    bool fromCache = false;
    if (m_remote) {
        int index = -1;
        const TBagObject *found = Lookup(name, index);
        fromCache = m_remote->UseCachedCopy(*this, openName, options, found);
    }
    Checkpoint("TBaggage.CreateStream #2");
    auto stream =
        std::unique_ptr<TBaggageStream>(new TBaggageStream(openName, *this, options, fromCache));
    Checkpoint("TBaggage.CreateStream #3");
    return stream;
}

bool TBaggage::HasKindFile() const
{
    return std::any_of(m_objects.begin(), m_objects.end(),
                       [](const TBagObject *bag) { return bag->HasKind(bkFile); });
}

// Returns 0 for a baggage at the very start, -1 for none, kLocationSiblingBag for the ".bag" next
// to the file, or the offset stored in the executable. It consumes up to 32 bytes and does not
// restore the position.
qint32 TBaggage::GetBaggageLocation(TStream &stream, bool keepMarker)
{
    char bytes[32];
    const qint64 n = stream.Read(bytes, sizeof bytes);
    qint32 location = -1;
    // A baggage shorter than 32 bytes (an empty version-2 one) still starts with a baggage.
    if (n >= 4 && std::memcmp(bytes, kBagSignature, 4) == 0)
        location = 0;
    else if (n < qint64(sizeof bytes))
        location = -1;
    else if ((bytes[0] == 'M' || bytes[0] == 'Q') && bytes[1] == 'Z')
        location = qFromLittleEndian<qint32>(bytes + kLocationWordOffset);
    // Only IsMarkedExecutable needs to tell a marked but empty executable from the rest; the other
    // callers get 0 for it.
    if (location == kLocationMarked && !keepMarker)
        location = 0;
    return location;
}

// Tells whether an executable leads to a baggage. A file that is itself a baggage has location 0
// and yields false, as does one that is merely marked.
bool TBaggage::HasBaggage(const QString &path, bool followSibling)
{
    qint32 location = -1;
    try {
        TBaggageStream stream(path, *this, TBaggageStreamOption::External);
        location = GetBaggageLocation(stream, false);
    } catch (const Exception &) {
        return false; // a file that cannot be read carries no baggage
    }
    // The sibling must be readable and contain a baggage. The throw lies outside both try blocks,
    // so a missing sibling reaches the caller instead of turning into false.
    if (followSibling && location == kLocationSiblingBag) {
        const QString bagPath = ChangeFileExtension(path, QStringLiteral(".bag"));
        qint32 sibling = -1;
        try {
            TBaggageStream stream(ResolveFileCase(bagPath), *this, TBaggageStreamOption::External);
            sibling = GetBaggageLocation(stream, false);
        } catch (const Exception &) {
        }
        if (sibling == -1)
            throw EBaggage(QStringLiteral("Could not read baggage location \"%1\"!").arg(bagPath));
    }
    return location != 0 && location != -1;
}

// Keeps the marker, so location -2 counts as true here although HasBaggage answers false for the
// same file.
bool TBaggage::IsMarkedExecutable(const QString &path)
{
    try {
        TBaggageStream stream(path, *this, TBaggageStreamOption::External);
        const qint32 location = GetBaggageLocation(stream, true);
        return location != 0 && location != -1;
    } catch (const Exception &) {
        return false;
    }
}

bool TBaggage::IsHttpUrl(const QString &text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool TBaggage::IsHttpBagUrl(const QString &text)
{
    return text.startsWith(QLatin1String("httpbag://"), Qt::CaseInsensitive);
}

// Reads in stages because the length depends on the version: 14 bytes suffice for version 2, while
// version 3 states its own length in the next two. On success the stream stands right behind the
// header, where the directory begins.
void TBaggage::ReadHeader(TStream &stream, TBagHeader &header)
{
    header = TBagHeader();
    const qint64 n = stream.Read(header.Bytes, kBagHeaderSizeV2);
    if (n < kBagHeaderSizeV2)
        throw EBaggage(QStringLiteral("Could not read baggage header!"));
    if (!header.HasSignature())
        throw EBaggage(QStringLiteral("Wrong signature!\n\n%1")
                           .arg(HexDump(header.Bytes, kBagHeaderSizeV2, 32, false, 32)));
    if (header.Version() != kBagVersion2 && header.Version() != kBagVersion3)
        throw EBaggage(QStringLiteral("Wrong version!"));
    if (header.Version() == kBagVersion2)
        return;
    if (stream.Read(header.Bytes + 14, 2) != 2)
        throw EBaggage(QStringLiteral("Could not read baggage header!"));
    // A length of 18 is enough: two more bytes are read, and flags, priority and continuation keep
    // the value 0, meaning an uncompressed directory. Lengths above 36 would overrun the record.
    const int length = header.HeaderLength();
    // The entry size lies at offset 16, so a shorter header cannot describe its directory.
    if (length < 18 || length > kBagHeaderSizeMax)
        throw EBaggage(QStringLiteral("Wrong header length!"));
    if (stream.Read(header.Bytes + 16, length - 16) != length - 16)
        throw EBaggage(QStringLiteral("Could not read baggage header!"));
    if (header.EntrySize() != kBagEntrySizeV3)
        throw EBaggage(QStringLiteral("Wrong entry size!"));
}

// Fills the header and entries of bag and reports the range its items cover. For an empty
// directory the lowest offset is the stream size and the highest end is 0. The entries are
// assigned last, so a failure leaves the old ones in place, though the header may already be
// replaced.
void TBaggage::ReadDirectory(TBagObject &bag, TStream &stream, qint32 &continuation, bool presorted,
                             qint64 &lowestOffset, qint64 &highestEnd)
{
    const qint64 streamSize = stream.Size();
    lowestOffset = streamSize;
    highestEnd = 0;
    continuation = 0;
    TBagHeader header;
    ReadHeader(stream, header);
    bag.Header = header;
    // Widened to 64 bits so that multiplying a 32-bit count by the entry size cannot overflow.
    const qint64 count = header.EntryCount();
    const qint64 remaining = std::max<qint64>(0, streamSize - stream.Position());
    std::vector<TBagEntry> entries;
    if (header.Version() == kBagVersion3) {
        continuation = header.Continuation();
        const qint64 bytes = count * kBagEntrySizeV3;
        QByteArray directory;
        if (header.Compressed()) {
            // The claimed sizes are tested against the bytes left and the possible expansion
            // before any buffer of that size is allocated.
            const qint64 compressedLength = header.CompressedLength();
            if (compressedLength > remaining || !CanInflateTo(compressedLength, bytes))
                throw EBaggage(QStringLiteral("Unexpected EOF"));
            CheckDirectoryEntryCount(count);
            QByteArray compressed(compressedLength, Qt::Uninitialized);
            ReadOrEof(stream, compressed.data(), compressedLength);
            directory = InflateDirectory(compressed, bytes);
        } else {
            if (bytes > remaining)
                throw EBaggage(QStringLiteral("Unexpected EOF"));
            CheckDirectoryEntryCount(count);
            directory.resize(bytes);
            ReadOrEof(stream, directory.data(), bytes);
        }
        // The bytes can be copied straight into the vector because TBagEntry is exactly 22 bytes
        // long, which bagformat.h asserts.
        entries.resize(size_t(count));
        if (bytes > 0) // an empty directory has no storage to copy into
            std::memcpy(entries.data(), directory.constData(), size_t(bytes));
    } else {
        const qint64 bytes = count * kBagEntrySizeV2;
        if (bytes > remaining)
            throw EBaggage(QStringLiteral("Unexpected EOF"));
        CheckDirectoryEntryCount(count);
        QByteArray directory(bytes, Qt::Uninitialized);
        ReadOrEof(stream, directory.data(), bytes);
        entries.resize(size_t(count));
        // Copies 21 bytes into each 22-byte entry; the last byte, the flags, keeps its initial 0,
        // so version-2 items never count as scrambled.
        for (qint64 i = 0; i < count; ++i)
            std::memcpy(entries[size_t(i)].Bytes, directory.constData() + i * kBagEntrySizeV2,
                        kBagEntrySizeV2);
    }
    for (const TBagEntry &entry : entries) {
        // Added in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and
        // slip past the callers' size check.
        highestEnd = std::max<qint64>(highestEnd, qint64(entry.Offset()) + entry.Size());
        lowestOffset = std::min<qint64>(lowestOffset, entry.Offset());
    }
    // Directories are usually written sorted; checking costs one pass, sorting many.
    const auto nameLess = [](const TBagEntry &a, const TBagEntry &b) {
        return CompareItemNames(a.NameBytes(), b.NameBytes()) < 0;
    };
    // The stable sort keeps names that differ only in case in the order of the file. With
    // presorted set, the caller vouches for the order and not even the check is made.
    if (!presorted && !std::is_sorted(entries.begin(), entries.end(), nameLess))
        std::stable_sort(entries.begin(), entries.end(), nameLess);
    bag.Entries = std::move(entries);
}

// Does nothing unless a save folder is set. The item is stored flat under its last element, so
// "media/a.png" becomes "a.png" in that folder. Names that would denote the folder itself or its
// parent are refused.
void TBaggage::SaveItemCopy(const QString &name, const QByteArray &data)
{
    if (m_saveFolder.isEmpty())
        return;
    const QString item = ExtractItemName(name);
    if (item.isEmpty() || item == QLatin1String(".") || item == QLatin1String(".."))
        throw EBaggage(QStringLiteral("Invalid item name \"%1\"!").arg(name));
    QString folder = m_saveFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    TMemoryStream(data).SaveToFile(folder + item);
}

void TBaggage::AddReadStatistics(qint64 bytes, qint64 nanoseconds)
{
    const std::lock_guard lock(m_statisticsLock);
    m_bytesRequested += bytes;
    m_readNanoseconds += nanoseconds;
}

// Adds the counts of streams still attached to the total left by detached ones. The lock is held
// for the whole walk so that no stream can unlink itself meanwhile.
qint64 TBaggage::BytesRequested() const
{
    const std::lock_guard lock(m_statisticsLock);
    qint64 total = m_bytesRequested;
    for (const TBaggageStream *s = m_streams; s; s = s->m_nextStream)
        total += s->BytesRequested();
    return total;
}

// Divides after summing, so small amounts are not lost: two streams of 600000 ns each give 1 ms
// rather than 0.
qint64 TBaggage::ReadMilliseconds() const
{
    const std::lock_guard lock(m_statisticsLock);
    qint64 total = m_readNanoseconds;
    for (const TBaggageStream *s = m_streams; s; s = s->m_nextStream)
        total += s->ReadNanoseconds();
    return total / 1000000;
}

// Inserts at the head of a list whose links live in the streams themselves, so an attached stream
// must keep its address and be detached before it is destroyed.
void TBaggage::AttachStream(TBaggageStream &stream)
{
    const std::lock_guard lock(m_statisticsLock);
    stream.m_previousStream = nullptr;
    stream.m_nextStream = m_streams;
    if (m_streams)
        m_streams->m_previousStream = &stream;
    m_streams = &stream;
}

// Moves the stream's counts into the totals and unlinks it under one lock, so a concurrent reader
// sees them exactly once. The stream must be attached: one without a predecessor is taken for the
// head, and its successor becomes the new head.
void TBaggage::DetachStream(TBaggageStream &stream)
{
    const std::lock_guard lock(m_statisticsLock);
    m_bytesRequested += stream.BytesRequested();
    m_readNanoseconds += stream.ReadNanoseconds();
    if (stream.m_previousStream)
        stream.m_previousStream->m_nextStream = stream.m_nextStream;
    else
        m_streams = stream.m_nextStream;
    if (stream.m_nextStream)
        stream.m_nextStream->m_previousStream = stream.m_previousStream;
    stream.m_previousStream = stream.m_nextStream = nullptr;
}

// Null is accepted and turns remote handling off; the methods here test m_remote before using it.
void TBaggage::SetRemote(std::unique_ptr<TBaggageRemote> remote)
{
    m_remote = std::move(remote);
}

// Replace both together and before Initialize: Clear runs whichever remove hook is set at that
// time, once for each counted installation. With an empty install hook nothing is counted, so
// nothing is removed either.
void TBaggage::SetMediaHook(std::function<void()> install, std::function<void()> remove)
{
    m_installMediaHook = std::move(install);
    m_removeMediaHook = std::move(remove);
}

void TBaggage::SetCheckpointHook(std::function<void(const QString &)> hook)
{
    m_checkpoint = std::move(hook);
}

// The hook runs on the calling thread, and an exception it throws passes through the method that
// reached the checkpoint, for example between two rounds of OpenFileChain.
void TBaggage::Checkpoint(const char *label) const
{
    if (m_checkpoint)
        m_checkpoint(QString::fromLatin1(label));
}

void TBaggage::Checkpoint(const QString &text) const
{
    if (m_checkpoint)
        m_checkpoint(text);
}

void TBaggage::SetHttpMessageHook(std::function<void(const QString &)> hook)
{
    m_httpMessage = std::move(hook);
}

// Without a hook the message is dropped.
void TBaggage::HttpMessage(const QString &text) const
{
    if (m_httpMessage)
        m_httpMessage(text);
}
