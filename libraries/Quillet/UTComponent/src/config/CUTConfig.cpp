#include "CUTConfig.h"

CUTConfig::CUTConfig() = default;

CUTConfig::~CUTConfig() = default;
