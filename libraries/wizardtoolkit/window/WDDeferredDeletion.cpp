#include "WDDeferredDeletion.h"

#include <vector>

#include "CPageHandler.h"
#include "IContentController.h"

namespace {

// All of this runs on the GUI thread.
int gCallDepth = 0;
std::vector<CPageHandler*> gPages;
std::vector<IContentController*> gControllers;

void DeletePending()
{
    // A page's destructor gives up its controller, which then goes at once.
    while (!gPages.empty() || !gControllers.empty()) {
        if (!gPages.empty()) {
            CPageHandler* page = gPages.back();
            gPages.pop_back();
            delete page;
        } else {
            IContentController* controller = gControllers.back();
            gControllers.pop_back();
            delete controller;
        }
    }
}

}  // namespace

WDCallScope::WDCallScope()
{
    ++gCallDepth;
}

WDCallScope::~WDCallScope()
{
    if (--gCallDepth == 0)
        DeletePending();
}

void WDDeleteWhenIdle(CPageHandler* page)
{
    if (!page)
        return;
    if (gCallDepth == 0)
        delete page;
    else
        gPages.push_back(page);
}

void WDDeleteWhenIdle(IContentController* controller)
{
    if (!controller)
        return;
    if (gCallDepth == 0)
        delete controller;
    else
        gControllers.push_back(controller);
}
