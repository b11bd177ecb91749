#pragma once

#include <QString>
#include <QTime>

#include "WendmarkExport.h"

class CPortalData;
class QFile;
class QSettings;

// What a wizard run knows about itself apart from the product and the
// machine: where its options and logs live, the page parameter, the connect
// time-out, and the two diagnostic logs (connect timing, network status).
// Used on the GUI thread only.
class WENDMARK_API CInternalData {
public:
    CInternalData();
    virtual ~CInternalData();
    CInternalData(const CInternalData&) = delete;
    CInternalData& operator=(const CInternalData&) = delete;

    // Back to the state after construction; both logs are closed. The
    // portal data link stays.
    void reset();

    void setPortalData(CPortalData* portalData) { this->portalData = portalData; }
    CPortalData* getPortalData() const { return portalData; }

    // Reads "benchmark", "networkstatus" and "TimeOut" of one group of the
    // options file. An option never switches a log off.
    void readOptions(const QString& group);

    // Seconds as decimal text; the sign is ignored, anything that is not a
    // number means no time-out.
    void setTimeOutSeconds(const QString& seconds);
    qint32 getTimeOut() const { return timeOutMs; }
    bool isTimeOutSet() const { return timeOutMs != 0; }

    void setBenchmarkEnabled(bool enabled) { benchmarkEnabled = enabled ? 1 : 0; }
    bool isBenchmarkEnabled() const { return benchmarkEnabled != 0; }
    void setNetworkStatusEnabled(bool enabled) { networkStatusEnabled = enabled ? 1 : 0; }
    bool isNetworkStatusEnabled() const { return networkStatusEnabled != 0; }

    void markConnectStart();
    void markConnectEnd();
    // Appends "start end\t\tNms" to "WDLumoBenchmark.txt" in the log folder.
    void writeConnectTiming();
    // Appends the message as one line to "WDNetworkStatus.txt" in the log
    // folder; false when the log is off or the line could not be flushed.
    bool writeNetworkStatus(const QString& message);

    void setOptionsFilePath(const QString& path) { optionsFilePath = path; }
    QString getOptionsFilePath() const { return optionsFilePath; }
    // Ends with a separator: the log file names are appended as they are.
    void setLogFolder(const QString& folder) { logFolder = folder; }
    QString getLogFolder() const { return logFolder; }
    void setStartPage(const QString& page) { startPage = page; }
    QString getStartPage() const { return startPage; }
    void setPageParameter(const QString& parameter) { pageParameter = parameter; }
    QString getPageParameter() const { return pageParameter; }

protected:
    QSettings* openOptionsSettings() const;
    void closeLogs();

    CPortalData* portalData = nullptr;
    QString optionsFilePath;
    QString pageParameter;
    QString logFolder;
    QString startPage;
    qint32 benchmarkEnabled = 0;
    QTime connectStart;
    QTime connectEnd;
    QFile* benchmarkFile = nullptr;
    qint32 networkStatusEnabled = 0;
    QFile* networkStatusFile = nullptr;
    qint32 timeOutMs = 0;
};
