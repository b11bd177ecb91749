#pragma once

#include <QDialog>

class CInternalData;

// The network probe's modal, invisible dialog: its modal loop keeps the
// user interface responsive while the probe waits for its socket. Accept
// and reject are queued, so they end the loop only after the signal that
// caused them has returned.
class ProcessEventDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProcessEventDialog(CInternalData* log);

public slots:
    void slotAccept();
    void slotReject();

private:
    CInternalData* internalLog;
};
