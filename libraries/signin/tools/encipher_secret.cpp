// Enciphers a consumer secret for the deployment settings: reads the pass
// phrase and then the secret, one line each, from standard input (never from
// the command line, where other users could read them) and prints the
// enciphered form as hexadecimal text.
#include <crypto++/default.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>

#include <iostream>
#include <string>

int main()
{
    std::string passPhrase, secret;
    if (!std::getline(std::cin, passPhrase) || !std::getline(std::cin, secret) || secret.empty()) {
        std::cerr << "usage: printf '%s\\n%s\\n' PASS_PHRASE SECRET | encipher_secret\n";
        return 2;
    }
    std::string hex;
    CryptoPP::StringSource source(secret, true,
        new CryptoPP::LegacyEncryptorWithMAC(passPhrase.c_str(),
            new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex))));
    std::cout << hex << "\n";
    return 0;
}
