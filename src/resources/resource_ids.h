// Identifiers shared by the resource script and the code that runs its dialogs.
#ifndef VORQUILL_RESOURCE_IDS_H
#define VORQUILL_RESOURCE_IDS_H

// Dialog "FrameGrabberConfig". IDOK (1) and IDCANCEL (2) are its two buttons.
#define IDC_CAMERA_GROUP 1000   // group box "Current Camera File"
#define IDC_CAMERA_FILE 1001    // static text showing the camera file
#define IDC_SELECT_CAMERA 1002  // push button "Select Camera File"
#define IDC_LOG_ON 1003         // check box "Log On"

#endif
