#pragma once

#include <QString>

#include "WendmarkExport.h"

class CPortalWnd;
class IContentController;

// One page of a wizard: it sees every navigation before it starts (and may
// cancel it or name the page object that takes over) and every completed
// document, whose elements it reaches through its content controller.
class WENDMARK_API CPageHandler {
public:
    CPageHandler();
    virtual ~CPageHandler();
    CPageHandler(const CPageHandler&) = delete;
    CPageHandler& operator=(const CPageHandler&) = delete;

    virtual void processDocComplete(QString url) = 0;
    virtual void processBeforeNavigate(QString url, bool& cancel) = 0;

    // Keeps the controller of the newest document; frees the one before.
    void setContentController(IContentController* controller);

    // The owner window; set when the page becomes current.
    CPortalWnd* mpCPortalWnd;
    // The page that takes over after the running navigation event; null:
    // this page stays current. Not deleted with this page.
    CPageHandler* mpNextPage;
    // Owned.
    IContentController* mpContentController;
};
