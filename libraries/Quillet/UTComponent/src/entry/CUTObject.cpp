#include "CUTObject.h"

CUTObject::CUTObject() = default;

CUTObject::CUTObject(const CUTObject&) {}

CUTObject::~CUTObject() = default;

CUTObject& CUTObject::operator=(const CUTObject&) { return *this; }

void CUTObject::Dispose() { delete this; }
