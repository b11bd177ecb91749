#include "WDDeferredDeletion.h"

#include <QCoreApplication>
#include <QObject>
#include <vector>

#include "CPageHandler.h"
#include "IContentController.h"

namespace {

// Page objects and controllers that wait for the running calls to return.
struct Pending {
    std::vector<CPageHandler*> pages;
    std::vector<IContentController*> controllers;

    bool empty() const { return pages.empty() && controllers.empty(); }
    void deleteAll()
    {
        // A page's destructor gives up its controller, which then goes at once.
        while (!empty()) {
            if (!pages.empty()) {
                CPageHandler* page = pages.back();
                pages.pop_back();
                delete page;
            } else {
                IContentController* controller = controllers.back();
                controllers.pop_back();
                delete controller;
            }
        }
    }
};

// Deleted by the event loop once control is back at the loop level it was
// handed over at (Qt's deferred deletion), and the objects with it.
class PendingDeletion : public QObject {
public:
    explicit PendingDeletion(Pending&& pending) : mPending(std::move(pending)) {}
    ~PendingDeletion() override { mPending.deleteAll(); }

private:
    Pending mPending;
};

// All of this runs on the GUI thread.
int gCallDepth = 0;
WDCallScope::Kind gOuterKind = WDCallScope::Entry;
Pending gPending;

}  // namespace

WDCallScope::WDCallScope(Kind kind)
{
    if (gCallDepth++ == 0)
        gOuterKind = kind;
}

WDCallScope::~WDCallScope()
{
    if (--gCallDepth != 0 || gPending.empty())
        return;
    Pending pending = std::move(gPending);
    gPending = Pending();
    if (gOuterKind == Entry || !QCoreApplication::instance())
        pending.deleteAll();
    else
        (new PendingDeletion(std::move(pending)))->deleteLater();
}

void WDDeleteWhenIdle(CPageHandler* page)
{
    if (!page)
        return;
    if (gCallDepth == 0)
        delete page;
    else
        gPending.pages.push_back(page);
}

void WDDeleteWhenIdle(IContentController* controller)
{
    if (!controller)
        return;
    if (gCallDepth == 0)
        delete controller;
    else
        gPending.controllers.push_back(controller);
}
