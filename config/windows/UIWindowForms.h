// The forms of the UI windows on the form library: each window's widget is a TUIMainForm, and the
// window's form operations and events go through it; the program's message loop is the form
// library's application.
#pragma once

// Makes every window's form from the form library from now on (with the control widgets) and
// runs the UI root's message loop on the form library's application.
void InstallUIWindowForms();
