// File layer (whole files, scheme record files, the layout version) and the style functions:
// detail fields, style-diversity merge, dynamic-parameter styling, factory parameters.
#pragma once

#include <string>
#include <tinyxml.h>

#include "SensorKeyVal.h"
#include "ia_ioctrl.h"

struct ModuleConfig;

// Whole files. Paths are used as given (callers put them under the device root).
INT64 getFileLen(const char* file_name);
int loadFromFile(const char* file_name, char* data, INT64 file_len);
// Replaces the file through a temporary file and a rename, so a cut-short save leaves the
// old file whole. Returns the count that the write reported, or -1 when the new bytes could
// not be synced or renamed into place.
int saveToFile(char* file_name, char* data, INT64 file_len);

// Scheme record files: p_nKeyValNum records of 8 bytes, nothing else.
int keyValFromFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum);
int keyValToFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValSum);

// The layout version file, 4 bytes little-endian.
int getVersion(u32* p_pnVersion);
int setVersion(u32 p_nVersion);

// Detail text fields "(name=value)"; value texts longer than 9 characters are cut to 9.
int getDetailFieldTou32(const char* detail, const char* name, u32* value);
int getDetailFieldToStr(const char* detail, const char* name, char* value);

// Applies the matching variant blocks of the style-diversity text to the style text; *ui_style
// is replaced by the merged, terminated text. Always SNS_SUCCESS.
int mergeStyle(ModuleConfig* moduleConfig, char** ui_style, char* ui_styleDiversity);
int updateStyleTab(TiXmlDocument* doc_style, const char* operation, const char* tab_key, const TiXmlElement* new_tab);

// The style adjusted to the layer's dynamic parameters, as XML text in out.
int getDnaStyle(int p_channelID, const char* szStyle, std::string& out, bool p_bShowWDRFalg);
int doDnaStyle(TiXmlElement* elem, int cmd, const ia_dynamic_params_attr_st* param);
int getDnaValbyCmdId(TiXmlElement* elem, int cmd, int& nVal);
int getNodebyCmdId(TiXmlElement* elem, int cmd, TiXmlElement*& node);
int DeleteNode(TiXmlElement* tree, TiXmlElement* node);
int ModifyNodebyCmdId(TiXmlElement* elem, int cmd);

// Factory records from the adjusted style, at most p_nKeyValCap of them: a style with more
// qualifying elements fails the conversion at the capacity (reported by getFctData).
int getFctData(int p_channelID, char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, bool p_bShowWDRFalg,
               u32 p_nKeyValCap);
int style2KeyVal(TiXmlElement* pRootNode, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, u32 p_nKeyValCap);
