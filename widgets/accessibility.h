// What screen readers are told about widgets whose looks say it all.
#pragma once

class QWidget;

// An image or frame part that says nothing: no focus, no name, and shown to
// assistive technology as an invisible object without a role, which screen
// readers pass over.
void markDecorative(QWidget *widget);

// Shift+F10 on `widget` asks for its context menu the way the Menu key does
// (a keyboard context-menu request, placed below the widget), for keyboards
// without a Menu key.
void openMenuOnShiftF10(QWidget *widget);
