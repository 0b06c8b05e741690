#pragma once
// Applies the captions of a language file to a form's buttons and labels.

#include <QString>

#include <functional>
#include <vector>

class CaptionTarget {
  public:
    struct Component {
        QString name;
        bool buttonOrLabel;
        std::function<void(const QString&)> setCaption;
    };
    // The form's components in their order.
    virtual std::vector<Component> captionComponents() = 0;
    virtual ~CaptionTarget() = default;
};

// A missing file changes nothing.
void load_captions(CaptionTarget& form, const QString& file);
