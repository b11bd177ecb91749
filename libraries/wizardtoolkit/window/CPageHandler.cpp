#include "CPageHandler.h"

#include "IContentController.h"
#include "WDDeferredDeletion.h"

CPageHandler::CPageHandler() : mpCPortalWnd(nullptr), mpNextPage(nullptr), mpContentController(nullptr) {}

CPageHandler::~CPageHandler()
{
    WDDeleteWhenIdle(mpContentController);
}

void CPageHandler::setContentController(IContentController* controller)
{
    // The one held so far may be the one whose read is running now.
    if (controller != mpContentController)
        WDDeleteWhenIdle(mpContentController);
    mpContentController = controller;
}
