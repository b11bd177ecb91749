#pragma once

#include "KTVExport.h"

#include <QLabel>

// A rich-text label whose links open in the desktop's handler. Before a
// link opens, checkInternetConnection asks whether the machine is online;
// when it is not, internetNotConnected gets the link instead. Only http,
// https and mailto addresses are handed to the desktop: request texts come
// from other processes, and other schemes could start programs.
class KTV_EXPORT KTVHyperlinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit KTVHyperlinkLabel(QWidget* parent = nullptr);

    static bool isOpenableLink(const QString& link);

signals:
    void checkInternetConnection(bool& connected);
    void internetNotConnected(const QString& link);
    // A link that was handed to the desktop.
    void linkOpened(const QString& link);

private:
    void openLink(const QString& link);
};
