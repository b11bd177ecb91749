#pragma once

#include "KTVBase.h"

// Base of the pipe's reference-counted objects.
class KTV_EXPORT KTVPipeBase : public KTVBase {
public:
    KTVPipeBase() = default;
};
