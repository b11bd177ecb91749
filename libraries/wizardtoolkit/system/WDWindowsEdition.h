#pragma once

#include <QString>

#include "tsplatform/WindowsVersion.h"

// The system texts of the portal data, made from what the version query
// reports. Pure functions: the edition table is tested with Windows
// records, and the Linux version query feeds the same code.

// "major.minor.build", plus " " and the service-pack text when one is
// installed.
QString osVersionText(const tsplatform::WindowsVersionInfo& version);
// Base name, edition, architecture and " Edition".
QString osNameText(const tsplatform::WindowsVersionInfo& version);
// The processor architecture as the name shows it (" x64"), or
// "Undetermined".
QString architectureText(uint16_t processorArchitecture);
