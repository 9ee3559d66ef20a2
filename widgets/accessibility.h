// What screen readers are told about widgets whose looks say it all.
#pragma once

class QWidget;

// An image or frame part that says nothing: no focus, no name, and shown to
// assistive technology as an invisible object without a role, which screen
// readers pass over.
void markDecorative(QWidget *widget);
