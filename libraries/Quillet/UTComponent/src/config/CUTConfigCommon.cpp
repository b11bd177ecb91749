#include "CUTConfigCommon.h"

#include "QuilletSettings.h"

CUTConfigCommon::CUTConfigCommon()
    : mEntries{
          {u"CommunicationTimeOut", {UT_TYPE_INT64, UT_SCOPE_PI_UI, u"30000", UT_RANGE_NON_NEGATIVE}},
          {u"CommunicationWaitTime", {UT_TYPE_INT64, UT_SCOPE_PI_UI, u"86400000", UT_RANGE_NON_NEGATIVE}},
          {u"CommunicationWaitTimeBeta", {UT_TYPE_INT64, UT_SCOPE_PI_UI, u"86400000", UT_RANGE_NON_NEGATIVE}},
          {u"CommunicationCheckTime", {UT_TYPE_INT64, UT_SCOPE_PI_UI, u"3600000", UT_RANGE_NON_NEGATIVE}},
          {u"CommunicationRetryTimes", {UT_TYPE_INT32, UT_SCOPE_PI_UI, u"3", UT_RANGE_NON_NEGATIVE}},
          {u"CommunicationRetryWaitTime", {UT_TYPE_INT64, UT_SCOPE_PI_UI, u"300000", UT_RANGE_NON_NEGATIVE}},
          {u"CommunicationServerRestartWaitTime",
           {UT_TYPE_INT64, UT_SCOPE_PI_UI, u"900000", UT_RANGE_NON_NEGATIVE}},
          {u"ReceivingHost", {UT_TYPE_TEXT, UT_SCOPE_PI_UI, u"" QUILLET_SETTING_RECEIVING_HOST, UT_RANGE_ANY}},
          {u"ReceivingHostBeta",
           {UT_TYPE_TEXT, UT_SCOPE_PI_UI, u"" QUILLET_SETTING_RECEIVING_HOST_BETA, UT_RANGE_ANY}},
          {u"ReceivingServlet", {UT_TYPE_TEXT, UT_SCOPE_PI_UI, u"/receiver.aspx", UT_RANGE_ANY}},
          {u"MaxPayloadSize", {UT_TYPE_INT64, UT_SCOPE_PI_UI, u"102400", UT_RANGE_NON_NEGATIVE}},
          {u"MaxPayloadSizeBeta", {UT_TYPE_INT64, UT_SCOPE_PI_UI, u"300000", UT_RANGE_NON_NEGATIVE}},
          {u"MaxDiskSpaceAllowableSize", {UT_TYPE_INT64, UT_SCOPE_PI_UI, u"5242880", UT_RANGE_NON_NEGATIVE}},
          {u"MaxFileCount", {UT_TYPE_INT32, UT_SCOPE_PI_UI, u"500", UT_RANGE_NON_NEGATIVE}},
          {u"EnableLogging", {UT_TYPE_BOOL, UT_SCOPE_PI_UI, u"0", UT_RANGE_ANY}},
          {u"LogLevel", {UT_TYPE_INT32, UT_SCOPE_PI_UI, u"3", UT_RANGE_LOG_LEVEL}},
          {u"MaxLogFileSize", {UT_TYPE_INT64, UT_SCOPE_PI_UI, u"51200", UT_RANGE_NON_NEGATIVE}},
          {u"MaxLogFileCount", {UT_TYPE_INT32, UT_SCOPE_PI_UI, u"3", UT_RANGE_NON_NEGATIVE}},
          {u"NetworkUtilThreshold", {UT_TYPE_INT32, UT_SCOPE_PI_UI, u"7", UT_RANGE_PERCENT}},
          {u"ExpectedCompressionRatio", {UT_TYPE_INT32, UT_SCOPE_PI_UI, u"10", UT_RANGE_PERCENT}},
          {u"LastSendTimestamp", {UT_TYPE_INT64, UT_SCOPE_PI_UD, u"-1", UT_RANGE_NON_NEGATIVE}},
          {u"TessarinLogin", {UT_TYPE_TEXT, UT_SCOPE_PI_UD, u"", UT_RANGE_ANY}},
      }
{
}

CUTConfigCommon::~CUTConfigCommon() = default;

const char16_t* CUTConfigCommon::GetDefault(const std::u16string& key) const
{
    auto it = mEntries.find(key);
    return it == mEntries.end() ? nullptr : it->second.defaultText;
}

int32_t CUTConfigCommon::GetStore(const std::u16string& key) const
{
    auto it = mEntries.find(key);
    return it == mEntries.end() ? -1 : it->second.store;
}

int32_t CUTConfigCommon::GetRange(const std::u16string& key) const
{
    auto it = mEntries.find(key);
    return it == mEntries.end() ? -1 : it->second.range;
}

bool CUTConfigCommon::InRange(int32_t range, int64_t value)
{
    switch (range) {
    case UT_RANGE_PERCENT:
        return value >= 0 && value <= 100;
    case UT_RANGE_NON_NEGATIVE:
        return value >= 0;
    case UT_RANGE_LOG_LEVEL:
        return value >= 0 && value <= 5;
    default:
        return true;
    }
}
