#include "CBrowserWidget.h"

CBrowserWidget::CBrowserWidget(QWidget* parent) : QWidget(parent) {}

CBrowserWidget::~CBrowserWidget() = default;

void CBrowserWidget::confirmDialog(const QString&) {}

void CBrowserWidget::setNoScroll(bool) {}
