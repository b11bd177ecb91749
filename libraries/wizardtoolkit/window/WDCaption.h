#pragma once

// The source text of the wizard's caption; the window translates it with
// the comment "IDS_CAPTION".
inline constexpr const char* kWizardCaption = "Tessarin Setup Assistant";
