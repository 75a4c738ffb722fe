#pragma once

#include "app/controls.h"

// The shared file dialog over Qt's own QFileDialog widget. It keeps its type, filter and
// the last confirmed path between uses; each use opens on that path.
class QtFileDialog : public FileDialog {
public:
    void setType(Type type) override { this->type = type; }
    void setFilter(const std::string& filter) override { this->filter = filter; }
    std::string fileName() const override { return name; }
    bool run() override;

private:
    Type type = open;
    std::string filter;
    std::string name;
};
