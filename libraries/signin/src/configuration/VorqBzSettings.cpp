#include "VorqBzSettings.h"

#include "MiravaneLog.h"
#include "MiravaneSettings.h"
#include "tsplatform/FileTrust.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <crypto++/default.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>

Q_LOGGING_CATEGORY(lcMiravane, "tessarin.miravane")

namespace {

const int kDefaultTimeOutSeconds = 30;

QString HostAddress(bool production, const char* path)
{
    return QStringLiteral("https://") +
           QString::fromUtf8(production ? MIRAVANE_SETTING_PRODUCTION_HOST : MIRAVANE_SETTING_STAGING_HOST) +
           QLatin1String(path);
}

QString Decipher(const char* hex)
{
    std::string plain;
    try {
        CryptoPP::StringSource source(std::string(hex), true,
            new CryptoPP::HexDecoder(new CryptoPP::LegacyDecryptorWithMAC(MIRAVANE_SETTING_PASS_PHRASE,
                                                                           new CryptoPP::StringSink(plain))));
    } catch (const CryptoPP::Exception&) {
        qCWarning(lcMiravane) << "The consumer secret setting does not decipher.";
        return QString();
    }
    return QString::fromUtf8(plain.data(), static_cast<int>(plain.size()));
}

}  // namespace

QString VorqBzSettings::settingsFilePath()
{
    QString folder = QDir::tempPath();
    if (!folder.endsWith(QLatin1Char('/'))) folder.append(QLatin1Char('/'));
    return folder + QStringLiteral("Miravane.ini");
}

VorqBzSettings::VorqBzSettings()
    : mRequestEndPoint(HostAddress(true, "/OAuth/RequestToken")),
      mUserAuthURL(HostAddress(true, "/OAuth/Authorize")),
      mUserAccessTokens(HostAddress(true, "/OAuth/AccessToken")),
      mUserAccessAllow(HostAddress(true, "/OAuth/Allow")),
      mRestApiUrl(HostAddress(true, "/api/accounts/v1/user/")),
      mSecondsTimeOut(kDefaultTimeOutSeconds * 1000),
      mProduction(true)
{
    const QString path = settingsFilePath();
    switch (tsplatform::CheckUserOwnedFile(QFile::encodeName(path).toStdString())) {
    case tsplatform::FileTrust::Missing:
        return;
    case tsplatform::FileTrust::Untrusted:
        // The temporary folder is open to every local user: a file someone
        // else could have written or pointed elsewhere would send the
        // sign-in, and the password typed into its page, to their server.
        qCWarning(lcMiravane).noquote() << "Ignoring" << path
                                        << "(a link, another user's file, or writable by others)";
        return;
    case tsplatform::FileTrust::Trusted:
        break;
    }

    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("VorqQt_Brisel"));
    mProduction = file.value(QStringLiteral("environment")).toString() != QLatin1String("STAGING");
    const auto pick = [&file](const char* key, const QString& fallback) {
        const QString value = file.value(QLatin1String(key)).toString();
        return value.isEmpty() ? fallback : value;
    };
    mRequestEndPoint = pick("requestEndPoint", HostAddress(mProduction, "/OAuth/RequestToken"));
    mUserAuthURL = pick("userAuthURL", HostAddress(mProduction, "/OAuth/Authorize"));
    mUserAccessTokens = pick("UserAccessTokens", HostAddress(mProduction, "/OAuth/AccessToken"));
    mRestApiUrl = pick("restApiUrl", HostAddress(mProduction, "/api/accounts/v1/user/"));
    mUserAccessAllow = pick("userAccessAllow", HostAddress(mProduction, "/OAuth/Allow"));

    bool isNumber = false;
    int seconds = file.value(QStringLiteral("secondstimeOut")).toString().trimmed().toInt(&isNumber);
    // A negative value would leave the requests without any time limit.
    if (!isNumber || seconds <= 0 || seconds > 24 * 3600) seconds = kDefaultTimeOutSeconds;
    mSecondsTimeOut = seconds * 1000;
}

QString VorqBzSettings::consumerKey() const
{
    return QString::fromLatin1(mProduction ? MIRAVANE_SETTING_PRODUCTION_CONSUMER_KEY
                                           : MIRAVANE_SETTING_STAGING_CONSUMER_KEY);
}

QString VorqBzSettings::consumerSecret() const
{
    return Decipher(mProduction ? MIRAVANE_SETTING_PRODUCTION_CONSUMER_SECRET_ENCIPHERED
                                : MIRAVANE_SETTING_STAGING_CONSUMER_SECRET_ENCIPHERED);
}

QString VorqBzSettings::baseUrl() const
{
    return HostAddress(mProduction, "/");
}
