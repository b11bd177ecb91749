#pragma once

// Raises Qt's process-wide default TLS protocol to the secure-protocols
// choice when it names SSL 3, SSL 2 or an unknown protocol, with its log
// lines on Qt's debug output. Certificates stay verified.
void adjustDefaultSslConfiguration();
