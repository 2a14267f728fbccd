// The application library; the window and its commands join it.
