/// \file
/// Host module configuration record and the parser of the module configuration XML file.
#pragma once

#include <string>
#include <vector>

/// The configuration of one module, as the host gives it to ISensorController::init.
class ModuleConfigure {
public:
    /// The module identifier.
    int getModuleId() const { return m_nModuleId; }
    /// The module's parameters text.
    const std::string& getParameters() const { return m_strParameters; }
    /// The module's detail text: fields "(name=value)" that select variants ("max_scheme" the
    /// number of user schemes).
    const std::string& getDetail() const { return m_strDetail; }

    /// Sets the module identifier.
    void setModuleId(int id) { m_nModuleId = id; }
    /// Sets the parameters text (the controller keeps at most 255 characters).
    void setParameters(const std::string& text) { m_strParameters = text; }
    /// Sets the detail text (the controller keeps at most 511 characters).
    void setDetail(const std::string& text) { m_strDetail = text; }

private:
    int m_nModuleId = 0;
    std::string m_strParameters;
    std::string m_strDetail;
};

/// The parser of the module configuration file.
class ModuleConfigureParser {
public:
    /// Appends to list every `module` element of the file whose hardwareModel and hardwareCode match.
    /// False when the file cannot be read or parsed. Thread-safe.
    static bool parse(const char* path, const std::string& model, const std::string& code,
                      std::vector<ModuleConfigure>& list);
};
