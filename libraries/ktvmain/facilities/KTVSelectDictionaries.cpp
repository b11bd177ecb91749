/*
 * Supplies the default values behind the dialogs of both Qt facilities, as constant string arrays
 * that the facility constructors walk up to a closing null. A table opens with a selector's name
 * and a second field, null or another selector's name, followed by records of four strings; one
 * null ends the selector and another ends the table. Meaning depends on position alone, so a
 * record with a string too few or too many shifts those after it.
 */
#include "KTVSelectDictionaries.h"

#include "KtvmainSettings.h"

namespace {

// Records: key, translation context or null, default, string id or null.
#define KTV_VORQ "KTVVorqQtFacility"
#define KTV_KTV "KTVQtFacility"

// With button_count "0", showErrorDialog hides all three buttons although their enable switches
// are "True": the count decides what is shown, the switch what is enabled. Write "True" with the
// capital letter, since isTrue compares the exact text.
const char* const kErrorDialogBase[] = {
    "ErrorDialogBase", nullptr,
    "button_count", nullptr, "0", nullptr,
    "enable_toggle", nullptr, "False", nullptr,
    "enable_description", nullptr, "True", nullptr,
    "enable_title", nullptr, "True", nullptr,
    "enable_close", nullptr, "True", nullptr,
    "close_title", KTV_VORQ, "Close", "IDS_KTVERRDLGCLOSE",
    "button1_result", nullptr, "selectionNone", nullptr,
    "button2_result", nullptr, "selectionNone", nullptr,
    "button3_result", nullptr, "selectionNone", nullptr,
    "enable_button1", nullptr, "True", nullptr,
    "enable_button2", nullptr, "True", nullptr,
    "enable_button3", nullptr, "True", nullptr,
    "icon", nullptr, "1", nullptr,
    nullptr,
    nullptr,
};

// Two kinds of placeholder occur here. %{privacy_link} in message_text refers to the record of
// that name, so the key cannot be renamed alone. %1 and %2 in icr_detail are numbered places, and
// a translation has to keep both.
const char* const kPrivacyPolicyConsent[] = {
    "PrivacyPolicyConsent", nullptr,
    "message_title_text", KTV_VORQ, "Tessarin Privacy Statement", "IDS_KTVACBPRIVDLGPRIVACYTITLE",
    "message_text", KTV_VORQ,
        "<p>Tessarin respects your privacy. Please take a moment to read the "
        "<a href=\"%{privacy_link}\">Tessarin Privacy Statement</a> before you use this product.</p>",
        "IDS_KTVACBPRIVDLGPRIVACYDESC",
    "legal_text", KTV_VORQ,
        "I have read the Tessarin Privacy Statement and I accept that my personal information is used as it "
        "describes, including its transfer to other countries.",
        "IDS_KTVACBPRIVDLGPRIVACYLEGALTEXT",
    "privacy_link", KTV_VORQ, KTVMAIN_PRIVACY_LINK, "IDS_KTVACBDLGPRIVACYLINK",
    "export_compliance_link", KTV_VORQ, KTVMAIN_EXPORT_COMPLIANCE_LINK, "IDS_KTVACBDLGEXPCOMPLIANCELINK",
    "local_policy_link", nullptr, "PrivacyPolicy.html", nullptr,
    "icr_caption", KTV_VORQ, KTVMAIN_ICR_CAPTION, "IDS_KTVACBICRDLG_CAPTION",
    "icr_detail", KTV_VORQ,
        "<p style=\"white-space:pre-wrap;\">An Internet connection was not detected. To view the %1, connect to "
        "the Internet and try again or visit <span style=\"color:#0969da;\">%2</span>.</p>",
        "IDS_KTVACBICRDLG_DETAIL",
    "icr_policy_type_privacy", KTV_VORQ, "Tessarin privacy policy", "IDS_KTVACBICRDLG_POLTYPE_PRIVACY",
    "icr_policy_link_privacy", KTV_VORQ, KTVMAIN_ICR_POLICY_LINK_PRIVACY, "IDS_KTVACBICRDLG_POLLINK_PRIVACY",
    "icr_policy_type_export_compliance", KTV_VORQ, "Tessarin export compliance policy",
        "IDS_KTVACBICRDLG_POLTYPE_EXPCOMPLIANCE",
    "icr_policy_link_export_compliance", KTV_VORQ, KTVMAIN_ICR_POLICY_LINK_EXPORT_COMPLIANCE,
        "IDS_KTVACBICRDLG_POLLINK_EXPCOMPLIANCE",
    "icr_close_tooltip", KTV_VORQ, "Close", "IDS_KTVACBICRDLGCLOSETT",
    "icr_close_icon", nullptr, "10", nullptr,
    "icr_icon", nullptr, "9", nullptr,
    nullptr,
    nullptr,
};

// Goes through the same code as the error dialog but starts with two buttons and no description: a
// count of "2" hides button 3 and sets up buttons 2 and 1.
const char* const kChoiceDialogBase[] = {
    "ChoiceDialogBase", nullptr,
    "button_count", nullptr, "2", nullptr,
    "enable_toggle", nullptr, "False", nullptr,
    "enable_description", nullptr, "False", nullptr,
    "enable_title", nullptr, "True", nullptr,
    "enable_close", nullptr, "True", nullptr,
    "close_title", KTV_VORQ, "Close", "IDS_KTVCDBDLGCLOSETITLE",
    "button1_result", nullptr, "selectionNone", nullptr,
    "button1_description", nullptr, "", nullptr,
    "button2_result", nullptr, "selectionNone", nullptr,
    "button2_description", nullptr, "", nullptr,
    "button3_result", nullptr, "selectionNone", nullptr,
    "button3_description", nullptr, "", nullptr,
    // The error dialog enables a button only when its switch is "True".
    "enable_button1", nullptr, "True", nullptr,
    "enable_button2", nullptr, "True", nullptr,
    "enable_button3", nullptr, "True", nullptr,
    "icon", nullptr, "1", nullptr,
    nullptr,
    nullptr,
};

// settings_path points to show_context. A request that gives neither ends up with the key "global"
// and shares that flag with others like it; one that sends show_context "backup" gets the key
// "backup". The table has no default for enable_do_not_show, so the request itself has to send
// "True" to offer the box.
const char* const kOptionalMessageDialogBase[] = {
    "OptionalMessageDialogBase", nullptr,
    "settings_org", nullptr, "Tessarin", nullptr,
    "settings_app", nullptr, "KTV", nullptr,
    "settings_path", nullptr, "%{show_context}", nullptr,
    "show_context", nullptr, "global", nullptr,
    "close_title", KTV_VORQ, "Close", "IDS_KTVOMBDLGCLOSETITLE",
    nullptr,
    nullptr,
};

// The empty texts make showMessageBox hide buttons 1 to 3, so a plain request gets a single OK
// button. Only button 0 has a default result: a request that fills button_1 should send
// button_1_result too.
const char* const kMessageBox[] = {
    "MessageBox", nullptr,
    "caption", KTV_KTV, KTVMAIN_FAMILY_DISPLAY_NAME, "IDS_KTVMBXDLGCAPTION",
    "focus_button_index", nullptr, "0", nullptr,
    "button_0", nullptr, "OK", nullptr,
    "button_0_result", nullptr, "selectionOK", nullptr,
    "button_1", nullptr, "", nullptr,
    "button_2", nullptr, "", nullptr,
    "button_3", nullptr, "", nullptr,
    nullptr,
    nullptr,
};

// Two selectors share this table: the single null ends KTVErrorBase, and SystemStartupError names
// it in its second field.
const char* const kKTVErrors[] = {
    "KTVErrorBase", nullptr,
    "icon", nullptr, "1", nullptr,
    nullptr,
    "SystemStartupError", "KTVErrorBase",
    "title", KTV_KTV, "Unknown Error", "IDS_KTVSTEDLGTITLE",
    nullptr,
    nullptr,
};

}  // namespace

// The closing null stops the constructor's loop, so a new table goes before it. A table missing
// from this list is not read by the facility.
const char* const* const vorqSelectDictionaries[] = {
    kErrorDialogBase, kPrivacyPolicyConsent, kChoiceDialogBase, kOptionalMessageDialogBase, nullptr,
};

const char* const* const ktvSelectDictionaries[] = {kMessageBox, kKTVErrors, nullptr};
