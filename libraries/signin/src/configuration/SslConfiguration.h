// Process-wide TLS defaults of the sign-in.
#pragma once

#include <QString>

// Raises Qt's default TLS protocol to the secure-protocols choice when it
// names SSL 3, SSL 2 or an unknown protocol. Peer verification is never changed.
void adjustDefaultSslConfiguration();

// The CA bundle that replaces the system's CAs: $MIRAVANE_CA_BUNDLE when
// set and not empty, else the deployment setting; empty for the system's.
QString miravaneCaBundlePath();
// Makes that bundle's CAs the only ones Qt's default TLS configuration
// trusts (nothing when no bundle is named).
void applyMiravaneCaBundle();
