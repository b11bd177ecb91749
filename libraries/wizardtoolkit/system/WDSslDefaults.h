#pragma once

// Raises Qt's process-wide default TLS protocol to the secure-protocols
// choice when it names SSL 3, SSL 2 or an unknown protocol. Peer
// verification is never touched. Writes no log lines.
void adjustDefaultSslConfiguration();
