/// \file
/// File layer (whole files, scheme record files, the layout version) and the style functions:
/// detail fields, style-diversity merge, dynamic-parameter styling, factory parameters. None of
/// them takes a lock; each touches only its arguments, the files it names and, for the version
/// and merge files, the device paths under `TARVIX_ROOT`, so calls on different files and
/// documents may run on different threads.
#pragma once

#include <string>
#include <tinyxml.h>

#include "SensorKeyVal.h"
#include "ia_ioctrl.h"

struct ModuleConfig;

// Whole files. Paths are used as given (callers put them under the device root).
/// The length of the file in bytes; 0 when it cannot be opened (a failed check).
INT64 getFileLen(const char* file_name);
/// Reads the first file_len bytes of the file into data (file_len bytes of room, not
/// terminated). Returns the count read, or -1 when the file cannot be opened or holds fewer bytes.
int loadFromFile(const char* file_name, char* data, INT64 file_len);
/// Replaces the file with the file_len bytes of data through a temporary file (file_name with
/// ".tmp"), a sync and a rename, so a cut-short save leaves the old file whole. Returns the count
/// that the write reported (file_len on success; less, or -1, when the write failed, reported),
/// or -1 when the new bytes could not be synced or renamed into place.
int saveToFile(char* file_name, char* data, INT64 file_len);

// Scheme record files: p_nKeyValNum records of 8 bytes, nothing else.
/// Reads p_nKeyValNum records from the scheme file into p_pKeyVal. SNS_SUCCESS when all were
/// read; -1 when the file cannot be opened or is short (a failed check; a short file fills the
/// records it holds).
int keyValFromFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValNum);
/// Replaces the scheme file with the p_nKeyValSum records, as saveToFile replaces a file.
/// SNS_SUCCESS, or -1 when it could not be written (a failed check).
int keyValToFile(char* file_name, KeyVal* p_pKeyVal, u32 p_nKeyValSum);

// The layout version file, 4 bytes little-endian.
/// Reads the version file (mnt/mtd/code/config_file/snsversion.cfg under the device root) into
/// *p_pnVersion. SNS_SUCCESS, or -1 (untouched) when it is missing or short.
int getVersion(u32* p_pnVersion);
/// Replaces the version file with p_nVersion, as saveToFile does. SNS_SUCCESS or -1.
int setVersion(u32 p_nVersion);

// Detail text fields "(name=value)"; value texts longer than 9 characters are cut to 9.
/// The number of the field name of the detail text in *value. SNS_SUCCESS, or -1 (untouched)
/// when the field is absent or value is null.
int getDetailFieldTou32(const char* detail, const char* name, u32* value);
/// Copies the value text of the field name (at most 9 characters) into value, without a
/// terminating NUL: give a zero-filled buffer of at least 10 bytes. SNS_SUCCESS, or -1
/// (untouched) when the field is absent or value is null.
int getDetailFieldToStr(const char* detail, const char* name, char* value);

/// Applies the variant blocks of the style-diversity text that match the module's detail text
/// to the style text; *ui_style (a malloc'd text, owned by the caller) is freed and replaced by
/// the merged, terminated text (also written to tmp/merge_style.xml under the device root).
/// Always SNS_SUCCESS; texts that do not parse are failed checks.
int mergeStyle(ModuleConfig* moduleConfig, char** ui_style, char* ui_styleDiversity);
/// One edit of a variant block on the style document, on the first tab whose "key" is tab_key:
/// "Modify" replaces it with a copy of new_tab, "AddAfter" inserts a copy of new_tab after it,
/// "Delete" removes it (new_tab is not owned). Always SNS_SUCCESS; an unknown operation, a
/// missing tab or a missing new_tab changes nothing (a document without tabs is a failed check).
int updateStyleTab(TiXmlDocument* doc_style, const char* operation, const char* tab_key, const TiXmlElement* new_tab);

/// The style adjusted to the layer's dynamic parameters, as XML text in out: asks ia_ioctrl_v2
/// (channel p_channelID - 1) for each dynamic command's allowed values and applies them to the
/// settings of that id; removes the placeholder setting of KEY_EMPTY1 when the wide-dynamic-range
/// setting is offered (p_bShowWDRFalg) and that of KEY_EMPTY2 when "beaway" is
/// (g_bShoWBeawayFalg). Always SNS_SUCCESS; failures are reported.
int getDnaStyle(int p_channelID, const char* szStyle, std::string& out, bool p_bShowWDRFalg);
/// Applies the allowed values param to every setting of elem's tree whose id is cmd.
/// SNS_SUCCESS, or -1 when param is null or a setting cannot take them.
int doDnaStyle(TiXmlElement* elem, int cmd, const ia_dynamic_params_attr_st* param);
/// The value of the setting of id cmd in elem's tree (the last one, when several have it) in
/// nVal; untouched when none has. Always SNS_SUCCESS.
int getDnaValbyCmdId(TiXmlElement* elem, int cmd, int& nVal);
/// The setting of id cmd in elem's tree (the last one, when several have it; owned by the
/// document) in node; untouched when none has. Always SNS_SUCCESS.
int getNodebyCmdId(TiXmlElement* elem, int cmd, TiXmlElement*& node);
/// Removes node from its parent (node is then freed), unless it is the document's root element.
/// SNS_SUCCESS, or -1 when tree or node is null.
int DeleteNode(TiXmlElement* tree, TiXmlElement* node);
/// Sets the enable list of the settings of id cmd in elem's tree, for the keys that have one.
/// Always SNS_SUCCESS.
int ModifyNodebyCmdId(TiXmlElement* elem, int cmd);

/// Factory records from the style adjusted as getDnaStyle adjusts it, at most p_nKeyValCap of
/// them in p_pKeyVal, their number in *p_pnKeyValNum: a style with more qualifying elements
/// stops the conversion at the capacity (reported). SNS_SUCCESS, or -1 when p_pnKeyValNum is null.
int getFctData(int p_channelID, char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, bool p_bShowWDRFalg,
               u32 p_nKeyValCap);
/// One record per element of the tree with both an id and a value attribute, in document order,
/// appended at p_pKeyVal[*p_pnKeyValNum], at most p_nKeyValCap in all. SNS_SUCCESS, or -1 when
/// p_pnKeyValNum is null, or p_pKeyVal is null or full at a further element.
int style2KeyVal(TiXmlElement* pRootNode, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, u32 p_nKeyValCap);
