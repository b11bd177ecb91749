#pragma once

#include "KTVPipeConduit.h"

#include <QStringList>

// The conduit of a named pipe: one per server, at the top of the chain.
//
// The pipe of a prefix is a Unix socket in $XDG_RUNTIME_DIR/ktvpipe/, else
// /tmp/ktvpipe-<uid>/: a folder of mode 0700 owned by the user, refused when
// it is a link or not a folder of the user's own; then Tessarin/.ktvpipe in
// the user's data folder (mode 0700) takes its place. The socket's name is the prefix escaped
// (letters, digits, '-' and '_' kept, every other byte as %XX, long names
// shortened by a hash) behind "pipe-", so no prefix leads outside; its lock
// file is that name and ".lock", which no prefix's socket name can be.
class KTV_EXPORT KTVPipeNamedConduit : public KTVPipeConduit {
public:
    explicit KTVPipeNamedConduit(const QString& prefix);

    QString prefix() const { return mPrefix; }

    // The prefix a program serves when it is given none: its file name
    // without folder and extension.
    static QString defaultPipePrefix(const QString& programPath);

    // The folder of the sockets: the usual one when it is safe, else the
    // user's own in its place; 'create' makes it (mode 0700) when missing.
    // Empty, with 'error' set, when neither is there and safe.
    static QString socketFolder(bool create, QString* error = nullptr);
    // Where clients look for a server: the usual folder and the one in its
    // place, those of them that are there and safe, in this order (a server
    // that started while the usual folder was taken stays in the other).
    static QStringList socketFolders();
    // The socket's file name within the folder.
    static QString socketName(const QString& prefix);

private:
    QString mPrefix;
};
