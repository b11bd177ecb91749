#pragma once

#include <QChar>
#include <QMap>
#include <QString>
#include <QTime>

#include "WendmarkExport.h"

class CInternalData;

// The record of one wizard run: the hosting product, locale and resources,
// the run's folders and system names, and the state of the network probe.
class WENDMARK_API CPortalData {
public:
    CPortalData();
    virtual ~CPortalData();
    CPortalData(const CPortalData&) = delete;
    CPortalData& operator=(const CPortalData&) = delete;

    void setInternalData(CInternalData* internalData) { this->internalData = internalData; }
    CInternalData* getInternalData() const { return internalData; }

    void setProductLine(const QString& productLine) { this->productLine = productLine; }
    void setProductVersion(const QString& major, const QString& minor, const QString& revision);
    void setVersionLetter(QChar letter) { versionLetter = letter; }
    QChar getVersionLetter() const { return versionLetter; }
    void getProductVersion(QString& productLine, QString& major, QString& minor, QString& revision) const;

    // The run's Qt locale name ("en_US" when empty) and its folder name ("en-US").
    void setLocale(const QString& locale);
    QString getLocale() const { return locale; }
    QString localizedFolder() const { return localizedFolderName; }

    void setOffline(bool offline) { this->offline = offline; }
    bool isOffline() const { return offline; }

    // Appends a record of this run to the XML error report.
    void reportError(const QString& url, const QString& errorCode, const QString& errorMessage);

protected:
    CInternalData* internalData = nullptr;
    QString productLine;
    QString versionMajor;
    QString versionMinor;
    QString versionRevision;
    QChar versionLetter;
    QString locale;
    QString localizedFolderName;
    bool offline = false;
    QString tempFolder;
    QString osName;
    QString cpuName;
    QString osVersion;
    QString computerName;
    QString resourceFolder;
    qint32 networkAvailable = -1;
    bool lastProbeFailed = false;
    QString proxyHost;
    qint32 proxyState = -1;
    bool proxyNeedsCredentials = false;
    QTime lastProbeTime;
    QMap<QString, int> interfaceStates;
};
