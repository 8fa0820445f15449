// Writes leaf elements given by "/"-separated paths, in order, opening and closing the tt:
// elements around them: leaves of one group written one after the other share their parents.
#pragma once

#include <string>
#include <vector>

namespace onvif {

class PathWriter {
public:
    // elements: the leaf's complete element(s); the path's last part names it and is not opened.
    void leaf(const std::string& path, const std::string& elements);
    // The XML written, every element closed.
    std::string finish();

private:
    std::vector<std::string> m_open;
    std::string m_xml;
};

} // namespace onvif
