#include "TessarinUserInfo.h"

TessarinUserInfo::TessarinUserInfo() = default;

TessarinUserInfo::~TessarinUserInfo() = default;
