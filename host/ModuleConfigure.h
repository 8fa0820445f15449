// Host module configuration record and the parser of the module configuration XML file.
#pragma once

#include <string>
#include <vector>

class ModuleConfigure {
public:
    int getModuleId() const { return m_nModuleId; }
    const std::string& getParameters() const { return m_strParameters; }
    const std::string& getDetail() const { return m_strDetail; }

    void setModuleId(int id) { m_nModuleId = id; }
    void setParameters(const std::string& text) { m_strParameters = text; }
    void setDetail(const std::string& text) { m_strDetail = text; }

private:
    int m_nModuleId = 0;
    std::string m_strParameters;
    std::string m_strDetail;
};

class ModuleConfigureParser {
public:
    // Appends to list every <module> of the file whose hardwareModel and hardwareCode match.
    // False when the file cannot be read or parsed.
    static bool parse(const char* path, const std::string& model, const std::string& code,
                      std::vector<ModuleConfigure>& list);
};
