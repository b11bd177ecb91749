#include "CPageHandler.h"

#include "IContentController.h"

CPageHandler::CPageHandler() : mpCPortalWnd(nullptr), mpNextPage(nullptr), mpContentController(nullptr) {}

CPageHandler::~CPageHandler()
{
    delete mpContentController;
}

void CPageHandler::setContentController(IContentController* controller)
{
    if (controller != mpContentController)
        delete mpContentController;
    mpContentController = controller;
}
