// UI documents for the host: the style adjusted to the layer now, and the language table's texts.
#define SNS_UNIT "ISensorController.cpp"

#include "ISensorController.h"

#include "LockTurnstile.h"
#include "SensorDebug.h"
#include "SensorFile.h"

namespace {

// The entry of the language, else the first entry; null when the table is empty.
const UILanguage* languageEntry(const SysConfig& p_stSysConf, int p_nLanguageId)
{
    if (p_stSysConf.pstUILanguage == nullptr || p_stSysConf.nUILanguageSum == 0)
        return nullptr;
    for (u32 i = 0; i < p_stSysConf.nUILanguageSum; ++i) {
        if (p_stSysConf.pstUILanguage[i].nLanguageId == p_nLanguageId)
            return &p_stSysConf.pstUILanguage[i];
    }
    return &p_stSysConf.pstUILanguage[0];
}

std::string textOf(const char* p_szText) { return p_szText != nullptr ? p_szText : ""; }

} // namespace

std::string ISensorController::getUIStyleFile()
{
    LockTurnstile::HostTurn lock(*m_pLockTurnstile, m_objMutex, __FILE__, __LINE__);
    std::string strTmp;
    // Before init there is no style to adjust.
    if (m_stSysConf.szUIStyle == nullptr)
        return strTmp;
    SNS_CHECK_TEXT(SNS_SUCCESS == getDnaStyle(m_nCameraID, m_stSysConf.szUIStyle, strTmp, m_bShowWDRFalg),
                   "SNS_SUCCESS == getDnaStyle(m_nCameraID,m_stSysConf.szUIStyle, strTmp,m_bShowWDRFalg)");
    SNS_INFO("%s\n", strTmp.c_str());
    return strTmp;
}

std::string ISensorController::getUICommonFile(int p_nLanguageId)
{
    LockTurnstile::HostTurn lock(*m_pLockTurnstile, m_objMutex, __FILE__, __LINE__);
    SNS_DBG("LanguageId(%d)\n", p_nLanguageId);
    const UILanguage* pEntry = languageEntry(m_stSysConf, p_nLanguageId);
    return pEntry != nullptr ? textOf(pEntry->szCommonFile) : std::string();
}

std::string ISensorController::getUILanguageFile(int p_nLanguageId)
{
    LockTurnstile::HostTurn lock(*m_pLockTurnstile, m_objMutex, __FILE__, __LINE__);
    SNS_DBG("LanguageId(%d)\n", p_nLanguageId);
    const UILanguage* pEntry = languageEntry(m_stSysConf, p_nLanguageId);
    return pEntry != nullptr ? textOf(pEntry->szLanguageFile) : std::string();
}
