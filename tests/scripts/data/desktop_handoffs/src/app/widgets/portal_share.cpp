void shareFile(int fd) { call("org.freedesktop.portal.OpenURI", "OpenFile", fd); }
