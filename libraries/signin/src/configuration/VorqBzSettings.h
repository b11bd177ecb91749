// Service addresses, request time-out, environment and consumer
// credentials of the sign-in: the production defaults, optionally changed by
// "Miravane.ini" in the temporary folder.
#pragma once

#include <QString>

class VorqBzSettings
{
public:
    VorqBzSettings();

    QString requestEndPoint() const { return mRequestEndPoint; }
    QString userAuthURL() const { return mUserAuthURL; }
    QString userAccessTokens() const { return mUserAccessTokens; }
    QString userAccessAllow() const { return mUserAccessAllow; }
    QString restApiUrl() const { return mRestApiUrl; }
    // Milliseconds.
    int secondstimeOut() const { return mSecondsTimeOut; }
    bool isProduction() const { return mProduction; }

    // Of the selected environment; the settings file cannot change them.
    QString consumerKey() const;
    // Deciphered on each call; empty when the enciphered setting does not
    // decipher with the pass phrase.
    QString consumerSecret() const;
    QString baseUrl() const;

    // Where the settings file is looked for.
    static QString settingsFilePath();

private:
    QString mRequestEndPoint;
    QString mUserAuthURL;
    QString mUserAccessTokens;
    QString mUserAccessAllow;
    QString mRestApiUrl;
    int mSecondsTimeOut;
    bool mProduction;
};
