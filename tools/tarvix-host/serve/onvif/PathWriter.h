// Writes leaf elements given by "/"-separated paths, in order, opening and closing the tt:
// elements around them: leaves of one group written one after the other share their parents.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace onvif {

class PathWriter {
public:
    // elements: the leaf's complete element(s); the path's last part names it and is not opened.
    // The path's text is viewed, not copied, until finish: the mapping table's own paths.
    void leaf(std::string_view path, std::string_view elements);
    // The XML written, every element closed; the writer is spent.
    std::string finish();

private:
    std::vector<std::string_view> m_open;
    std::string m_xml;
};

} // namespace onvif
