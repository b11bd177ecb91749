#pragma once

// Symbols of the wizard toolkit's public interface. Everything else in
// libWendmark.so is hidden.
#define WENDMARK_API __attribute__((visibility("default")))
