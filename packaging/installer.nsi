; Vorquill-Setup-<version>.exe: puts Vorquill.dll into the folder a host application loads its
; drivers from, and vorquill-grab, the headers and the documents into a folder of their own.
; Built by cmake/make_installer.cmake (`./run package`), which stages the files and writes
; files.nsh: the install and removal steps of every file, one list for both directions.
;
; Defines: VERSION (1.2.3), STAGE (the staged files and files.nsh), OUTFILE.
;
; Exit codes (silent or not): the VQ_EXIT_* values below; docs/install.md lists them.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include "${STAGE}\files.nsh"

!define PRODUCT "Vorquill"
!define PROVIDER "Quorvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorquill"
!define SETTINGS_FILE "VORQUILL.ini"
; BUILTIN\Users by its well-known SID, the same on every language of Windows.
!define USERS_SID "*S-1-5-32-545"

!define VQ_EXIT_OK 0
; 1: cancelled by the user, 2: stopped by an error (a file that could not be written): NSIS's own.
!define VQ_EXIT_DRIVER_IN_USE 3
!define VQ_EXIT_BOARD_LIBRARY_THERE 4
!define VQ_EXIT_OTHER_HOST_FOLDER 5
!define VQ_EXIT_BAD_FOLDERS 6
!define VQ_EXIT_SETTINGS_NOT_GRANTED 7

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; The host folder. /D= sets it; /TOOLS= sets the other folder.
InstallDir "$PROGRAMFILES\Vorquill\Driver"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PROVIDER}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "MIT licence"

Var ToolDir          ; vorquill-grab, headers, documents, the uninstaller
Var PrevHost         ; the host folder of an installation already there, or ""
Var PrevTools
Var PrevSim          ; "1" when that installation has the simulated board
Var PrevSimStamp
Var HostCreated      ; "1" when the host folder did not exist before Vorquill was first installed
Var ToolsCreated
Var SettingsCreated  ; "1" when the installer made the empty settings file (see GrantSettings)
Var Note             ; what the finish page says about the settings file

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${STAGE}\tools\LICENSE"
!insertmacro MUI_PAGE_COMPONENTS

!define MUI_PAGE_HEADER_TEXT "Host application's folder"
!define MUI_PAGE_HEADER_SUBTEXT "Where the host application loads its drivers from."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Vorquill.dll goes into the folder your imaging application loads its drivers from: its own folder, or the one its documentation names. The default suits an application that lets you pick the driver's file."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Host application's folder"
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_PAGE_HEADER_TEXT "Folder for the tools"
!define MUI_PAGE_HEADER_SUBTEXT "vorquill-grab, the headers and the documents."
!define MUI_DIRECTORYPAGE_TEXT_TOP "vorquill-grab.exe (run vorquill-grab --check after installing), the headers, the documents and the uninstaller go into a folder of their own."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Folder for the tools"
!define MUI_DIRECTORYPAGE_VARIABLE $ToolDir
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE ToolsPageLeave
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "Vorquill ${VERSION} is installed.$\r$\n$\r$\n$Note$\r$\n$\r$\nCheck the installation: in a command prompt, run$\r$\n  $\"$ToolDir\vorquill-grab.exe$\" --check --dll $\"$INSTDIR\Vorquill.dll$\""
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Whether the file $0 is loaded by a program: a loaded DLL cannot be opened for writing with no
; sharing. Sets $1 to 1 when it is in use, else 0 (also when it does not exist).
Function FileInUse
  StrCpy $1 0
  ${IfNot} ${FileExists} "$0"
    Return
  ${EndIf}
  System::Call 'kernel32::CreateFileW(w r0, i 0x40000000, i 0, p 0, i 3, i 0x80, p 0) p .r2 ?e'
  Pop $3
  ${If} $2 P<> -1
    System::Call 'kernel32::CloseHandle(p r2)'
  ${ElseIf} $3 = 32  ; ERROR_SHARING_VIOLATION
  ${OrIf} $3 = 33    ; ERROR_LOCK_VIOLATION
    StrCpy $1 1
  ${EndIf}
FunctionEnd

; "high.low.size" of file $0 into $1, "" when it does not exist: how the uninstaller tells the
; simulated board it installed from a multicam.dll that replaced it since.
Function FileStamp
  StrCpy $1 ""
  ClearErrors
  GetFileTime "$0" $2 $3
  ${IfNot} ${Errors}
    FileOpen $4 "$0" r
    ${IfNot} ${Errors}
      FileSeek $4 0 END $5
      FileClose $4
      StrCpy $1 "$2.$3.$5"
    ${EndIf}
  ${EndIf}
FunctionEnd

; A board library other than one we installed, where the host's process would find it before
; or instead of the simulated board: the system folders and PATH. $1 its path, or "".
Function BoardLibraryElsewhere
  ReadEnvStr $2 PATH
  System::Call 'kernel32::SearchPathW(w "$SYSDIR;$WINDIR\System;$WINDIR;$2", w "multicam.dll", p 0, i ${NSIS_MAX_STRLEN}, w .r1, p 0) i .r3'
  ${If} $3 = 0
    StrCpy $1 ""
  ${EndIf}
FunctionEnd

; "1" in $1 when folder $0 does not exist, or holds nothing but the files an uninstall leaves
; behind: the settings file, the driver's log (and the lock file earlier builds of the driver
; kept beside it), an uninstaller run in place.
Function OnlyLeftovers
  StrCpy $1 1
  ${IfNot} ${FileExists} "$0\*.*"
    Return
  ${EndIf}
  ClearErrors
  FindFirst $2 $3 "$0\*.*"
  ${DoUntil} ${Errors}
    ${If} $3 != "."
    ${AndIf} $3 != ".."
    ${AndIf} $3 != "${SETTINGS_FILE}"
    ${AndIf} $3 != "Grabber_logfile.txt"
    ${AndIf} $3 != "Grabber_logfile.txt.lock"
    ${AndIf} $3 != "uninstall.exe"
      StrCpy $1 0
      ${Break}
    ${EndIf}
    FindNext $2 $3
  ${Loop}
  FindClose $2
FunctionEnd

!macro SameFolder a b result
  Push "${a}"
  Push "${b}"
  Call SameFolder
  Pop ${result}
!macroend

; "1" when the two folders are one (case and a trailing "\" aside).
Function SameFolder
  Exch $R1
  Exch
  Exch $R0
  Push $R2
  StrCpy $R2 $R0 1 -1
  ${If} $R2 == "\"
    StrCpy $R0 $R0 -1
  ${EndIf}
  StrCpy $R2 $R1 1 -1
  ${If} $R2 == "\"
    StrCpy $R1 $R1 -1
  ${EndIf}
  ${If} $R0 == $R1  ; NSIS compares strings without regard to case
    StrCpy $R0 1
  ${Else}
    StrCpy $R0 0
  ${EndIf}
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd

!macro UnderFolder top
  StrLen $4 "${top}"
  StrCpy $5 $0 $4
  StrCpy $6 $0 1 $4
  ${If} $5 == "${top}"
    ${If} $6 == "\"
    ${OrIf} $6 == ""
      StrCpy $1 1
    ${EndIf}
  ${EndIf}
!macroend

; "1" in $1 when folder $0 lies under Program Files or Windows, where standard users cannot write.
Function ProtectedFolder
  StrCpy $1 0
  !insertmacro UnderFolder "$PROGRAMFILES"
  !insertmacro UnderFolder "$PROGRAMFILES64"
  !insertmacro UnderFolder "$WINDIR"
FunctionEnd

Section "Vorquill driver" SecDriver
  SectionIn RO
  Call Checks
  ${If} $0 <> 0
    MessageBox MB_ICONSTOP "$1" /SD IDOK
    SetErrorLevel $0
    Quit
  ${EndIf}

  ; An upgrade keeps what the first installation found: a folder that existed then stays. A
  ; folder holding nothing but what an earlier uninstall left (the settings, the log, an
  ; uninstaller run in place) is one an earlier installation made: it goes again once empty.
  ${If} $PrevHost == ""
    StrCpy $0 "$INSTDIR"
    Call OnlyLeftovers
    StrCpy $HostCreated $1
    StrCpy $0 "$ToolDir"
    Call OnlyLeftovers
    StrCpy $ToolsCreated $1
    StrCpy $SettingsCreated 0
  ${Else}
    ReadRegStr $HostCreated HKLM "${UNINSTALL_KEY}" "HostFolderCreated"
    ReadRegStr $ToolsCreated HKLM "${UNINSTALL_KEY}" "ToolFolderCreated"
    ReadRegStr $SettingsCreated HKLM "${UNINSTALL_KEY}" "SettingsFileCreated"
  ${EndIf}

  ; A file that cannot be replaced stops the installation (exit code 2), never skipped.
  AllowSkipFiles off
  SetOverwrite on
  SetOutPath "$INSTDIR"
  !insertmacro VqInstallHostFiles
  !insertmacro VqInstallToolFiles "$ToolDir"
  WriteUninstaller "$ToolDir\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Vorquill frame-grabber driver"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PROVIDER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$ToolDir"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$ToolDir\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$ToolDir\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKLM "${UNINSTALL_KEY}" "HostFolder" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "ToolFolder" "$ToolDir"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "HostFolderCreated" "$HostCreated"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "ToolFolderCreated" "$ToolsCreated"
SectionEnd

Section /o "Simulated board, for trying without hardware" SecSim
  SetOutPath "$INSTDIR"
  !insertmacro VqInstallSimFiles
  StrCpy $0 "$INSTDIR\multicam.dll"
  Call FileStamp
  WriteRegStr HKLM "${UNINSTALL_KEY}" "SimulatedBoard" "1"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "SimulatedBoardStamp" "$1"
  DetailPrint "The simulated board is in $INSTDIR: a host there grabs its test pictures, not a camera."
SectionEnd

Section "-Finish"
  ; An upgrade without the simulated board takes away the one the earlier installation put there.
  ${IfNot} ${SectionIsSelected} ${SecSim}
    ${If} $PrevSim == "1"
      !insertmacro VqRemoveSimFiles "$PrevSimStamp" FileStamp
    ${EndIf}
    WriteRegStr HKLM "${UNINSTALL_KEY}" "SimulatedBoard" "0"
    DeleteRegValue HKLM "${UNINSTALL_KEY}" "SimulatedBoardStamp"
  ${EndIf}
  SetErrorLevel ${VQ_EXIT_OK}
  Call GrantSettings  ; sets exit code 7 when the grant failed
  WriteRegStr HKLM "${UNINSTALL_KEY}" "SettingsFileCreated" "$SettingsCreated"
  ${GetSize} "$ToolDir" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The driver writes its settings file beside itself at its first close. In a folder standard
; users cannot write, that write would fail for them (or be diverted to their own VirtualStore)
; and an OK in the settings dialog would seem to save and not be saved. Granting users write
; access to the folder would let any of them put a DLL beside the host (a multicam.dll, say)
; that the host then loads for every user: so the grant is on the settings file alone. The file
; must exist to carry it: when there is none, the installer creates it empty. An empty file
; holds no settings, so the driver reads its defaults from it as from no file at all, and its
; first close fills it in; the uninstaller takes it away again only while it is still empty.
Function GrantSettings
  StrCpy $Note ""
  StrCpy $0 "$INSTDIR"
  Call ProtectedFolder
  ${If} $1 <> 1
    StrCpy $Note "The driver writes its settings file $INSTDIR\${SETTINGS_FILE} at its first close; that folder is not under Program Files, so nothing was changed for it."
    DetailPrint "$Note"
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$INSTDIR\${SETTINGS_FILE}"
    ClearErrors
    FileOpen $0 "$INSTDIR\${SETTINGS_FILE}" w
    FileClose $0
    ${IfNot} ${Errors}
      StrCpy $SettingsCreated 1
      DetailPrint "Created $INSTDIR\${SETTINGS_FILE} empty: the driver's first close writes the settings into it."
    ${EndIf}
  ${EndIf}
  nsExec::ExecToStack '"$SYSDIR\icacls.exe" "$INSTDIR\${SETTINGS_FILE}" /grant ${USERS_SID}:(M)'
  Pop $0
  Pop $1
  ${If} $0 == 0
    StrCpy $Note "The host folder is under Program Files: every user of this computer may now change the settings file $INSTDIR\${SETTINGS_FILE} (granted with icacls), so a standard user's OK in the settings dialog is saved. Nothing else there was made writable to them."
  ${Else}
    StrCpy $Note "Users could not be granted write access to $INSTDIR\${SETTINGS_FILE} (icacls: $0 $1): a standard user's OK in the settings dialog will not be saved. Run as an administrator: icacls $\"$INSTDIR\${SETTINGS_FILE}$\" /grant ${USERS_SID}:(M)"
    SetErrorLevel ${VQ_EXIT_SETTINGS_NOT_GRANTED}
    MessageBox MB_ICONEXCLAMATION "$Note" /SD IDOK
  ${EndIf}
  DetailPrint "$Note"
FunctionEnd

; Everything that must hold before a file is written. $0: 0 or the exit code; $1: the message.
Function Checks
  StrCpy $0 0
  !insertmacro SameFolder "$INSTDIR" "$ToolDir" $2
  ${If} $2 == 1
    StrCpy $0 ${VQ_EXIT_BAD_FOLDERS}
    StrCpy $1 "The host folder and the folder for the tools must differ: vorquill-grab and the documents do not belong in the host's folder. Nothing was installed."
    Return
  ${EndIf}
  ${If} $PrevHost != ""
    !insertmacro SameFolder "$INSTDIR" "$PrevHost" $2
    ${If} $2 <> 1
      StrCpy $0 ${VQ_EXIT_OTHER_HOST_FOLDER}
      StrCpy $1 "Vorquill is installed for the host folder $PrevHost. Install into that folder to upgrade it, or uninstall it first (Apps and Features). Nothing was installed."
      Return
    ${EndIf}
  ${EndIf}
  ; FileInUse and FileStamp use $0 to $5: the flag is kept in $R0.
  StrCpy $0 "$INSTDIR\Vorquill.dll"
  Call FileInUse
  StrCpy $R0 $1
  ${If} $PrevSim == "1"
    StrCpy $0 "$INSTDIR\multicam.dll"
    Call FileInUse
    ${If} $1 == 1
      StrCpy $R0 1
    ${EndIf}
  ${EndIf}
  ${If} $R0 == 1
    StrCpy $0 ${VQ_EXIT_DRIVER_IN_USE}
    StrCpy $1 "A program has the driver in $INSTDIR loaded (the host application, or vorquill-grab). Close it, then run the installer again. Nothing was changed."
    Return
  ${EndIf}
  StrCpy $0 0
  ${If} ${SectionIsSelected} ${SecSim}
    ; Never over a board library, and never where it would stand in for one.
    ${If} ${FileExists} "$INSTDIR\multicam.dll"
      StrCpy $0 "$INSTDIR\multicam.dll"
      Call FileStamp
      ${If} $PrevSim != "1"
      ${OrIf} $1 != $PrevSimStamp
        StrCpy $0 ${VQ_EXIT_BOARD_LIBRARY_THERE}
        StrCpy $1 "$INSTDIR already holds a multicam.dll that Vorquill did not install: the simulated board is never put over it. Install without the simulated board. Nothing was installed."
        Return
      ${EndIf}
    ${EndIf}
    Call BoardLibraryElsewhere
    ${If} $1 != ""
      StrCpy $2 $1
      StrCpy $0 ${VQ_EXIT_BOARD_LIBRARY_THERE}
      StrCpy $1 "The board library is installed ($2): the simulated board in the host folder would be loaded instead of it. Install without the simulated board. Nothing was installed."
      Return
    ${EndIf}
    ${If} $PrevSim != "1"
      !insertmacro VqSimFileThere $2
      ${If} $2 != ""
        StrCpy $0 ${VQ_EXIT_BOARD_LIBRARY_THERE}
        StrCpy $1 "$INSTDIR already holds $2, a file of the simulated board's: it is never put over files that Vorquill did not install. Install without the simulated board. Nothing was installed."
        Return
      ${EndIf}
    ${EndIf}
    StrCpy $0 0
  ${EndIf}
FunctionEnd

Function ToolsPageLeave
  Call Checks
  ${If} $0 <> 0
    MessageBox MB_ICONSTOP "$1"
    Abort
  ${EndIf}
FunctionEnd

Function .onInit
  StrCpy $ToolDir ""
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/TOOLS=" $R1
  ${IfNot} ${Errors}
    StrCpy $ToolDir $R1
  ${EndIf}
  ReadRegStr $PrevHost HKLM "${UNINSTALL_KEY}" "HostFolder"
  ReadRegStr $PrevTools HKLM "${UNINSTALL_KEY}" "ToolFolder"
  ReadRegStr $PrevSim HKLM "${UNINSTALL_KEY}" "SimulatedBoard"
  ReadRegStr $PrevSimStamp HKLM "${UNINSTALL_KEY}" "SimulatedBoardStamp"
  ${If} $PrevHost != ""
    ; Without /D=, an upgrade goes where the installation is.
    ${If} $INSTDIR == "$PROGRAMFILES\Vorquill\Driver"
      StrCpy $INSTDIR $PrevHost
    ${EndIf}
    ${If} $ToolDir == ""
      StrCpy $ToolDir $PrevTools
    ${EndIf}
    ${If} $PrevSim == "1"
      !insertmacro SelectSection ${SecSim}
    ${EndIf}
  ${EndIf}
  ${If} $ToolDir == ""
    StrCpy $ToolDir "$PROGRAMFILES\Vorquill"
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/SIMBOARD" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecSim}
  ${EndIf}
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDriver} "Vorquill.dll into the host's folder; vorquill-grab, the headers and the documents into the folder for the tools."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecSim} "Our own multicam.dll and its sample cameras, beside the driver: the host grabs test pictures instead of a camera. Never put over a multicam.dll that is there, and refused where a board library is installed."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; ---- The uninstaller: exactly the files the installer put there.

Var UnHost
Var UnHostCreated
Var UnSelf  ; the folder uninstall.exe is in: NSIS's $INSTDIR, also in the temporary copy (_?=)

Section "un.Vorquill driver" UnSecDriver
  SectionIn RO
  StrCpy $UnSelf $INSTDIR
  ReadRegStr $UnHost HKLM "${UNINSTALL_KEY}" "HostFolder"
  ${If} $UnHost != ""
    StrCpy $0 "$UnHost\Vorquill.dll"
    Call un.FileInUse
    ${If} $1 == 1
      MessageBox MB_ICONSTOP "A program has the driver in $UnHost loaded (the host application, or vorquill-grab). Close it, then uninstall again. Nothing was removed." /SD IDOK
      SetErrorLevel ${VQ_EXIT_DRIVER_IN_USE}
      Quit
    ${EndIf}
    StrCpy $INSTDIR $UnHost
    !insertmacro VqRemoveHostFiles
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "SimulatedBoard"
    ${If} $0 == "1"
      ReadRegStr $R7 HKLM "${UNINSTALL_KEY}" "SimulatedBoardStamp"
      !insertmacro VqRemoveSimFiles "$R7" un.FileStamp
    ${EndIf}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "SettingsFileCreated"
    ${If} $0 == "1"
      ; The empty file the installer made, still empty: it holds nothing of the user's.
      ClearErrors
      FileOpen $1 "$UnHost\${SETTINGS_FILE}" r
      ${IfNot} ${Errors}
        FileSeek $1 0 END $2
        FileClose $1
        ${If} $2 = 0
          Delete "$UnHost\${SETTINGS_FILE}"
        ${EndIf}
      ${EndIf}
    ${EndIf}
    ReadRegStr $UnHostCreated HKLM "${UNINSTALL_KEY}" "HostFolderCreated"
    ${If} $UnHostCreated == "1"
      RMDir "$UnHost"  ; only when empty: the settings file keeps it
    ${EndIf}
  ${EndIf}
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "ToolFolder"
  ${If} $1 == ""
    ; No longer registered (an uninstaller run in place, left behind): its own folder, not
    ; the temporary folder its copy runs from.
    StrCpy $1 "$UnSelf"
  ${EndIf}
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "ToolFolderCreated"
  StrCpy $2 $1
  !insertmacro VqRemoveToolFiles "$2"
  ; Run as "uninstall.exe /S", this is a copy of it in the temporary folder, started by the
  ; original an instant before that one ends: until it has ended, its file cannot be deleted.
  StrCpy $3 0
  ${If} $EXEDIR == $2
    StrCpy $3 100  ; run in place: no waiting
  ${EndIf}
  ${Do}
    ClearErrors
    Delete "$2\uninstall.exe"
    ${IfNot} ${FileExists} "$2\uninstall.exe"
    ${OrIf} $3 >= 100
      ${Break}
    ${EndIf}
    Sleep 50
    IntOp $3 $3 + 1
  ${Loop}
  ; Run in place (_?=), it cannot delete itself, and it registers no delete for the next
  ; restart either: a reinstall before that restart writes a new uninstall.exe that such a
  ; delete would take away. The caller that ran it in place deletes it, then the folder.
  ${If} $EXEDIR != $2
  ${AndIf} ${FileExists} "$2\uninstall.exe"
    Delete /REBOOTOK "$2\uninstall.exe"  ; the copy that waited in vain: at the next restart
  ${EndIf}
  ${If} $0 == "1"
    ${If} $EXEDIR == $2
      RMDir "$2"  ; only when empty: the caller removes it after uninstall.exe
    ${Else}
      RMDir /REBOOTOK "$2"
    ${EndIf}
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  SetErrorLevel ${VQ_EXIT_OK}
SectionEnd

; Asked for only: the user's camera file and logging switch.
Section /o "un.Settings file VORQUILL.ini (the camera file and logging)" UnSecSettings
  ${If} $UnHost != ""
    Delete "$UnHost\${SETTINGS_FILE}"
    ${If} $UnHostCreated == "1"
      RMDir "$UnHost"
    ${EndIf}
  ${EndIf}
SectionEnd

Function un.onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/REMOVESETTINGS" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecSettings}
  ${EndIf}
FunctionEnd

Function un.FileInUse
  StrCpy $1 0
  ${IfNot} ${FileExists} "$0"
    Return
  ${EndIf}
  System::Call 'kernel32::CreateFileW(w r0, i 0x40000000, i 0, p 0, i 3, i 0x80, p 0) p .r2 ?e'
  Pop $3
  ${If} $2 P<> -1
    System::Call 'kernel32::CloseHandle(p r2)'
  ${ElseIf} $3 = 32
  ${OrIf} $3 = 33
    StrCpy $1 1
  ${EndIf}
FunctionEnd

Function un.FileStamp
  StrCpy $1 ""
  ClearErrors
  GetFileTime "$0" $2 $3
  ${IfNot} ${Errors}
    FileOpen $4 "$0" r
    ${IfNot} ${Errors}
      FileSeek $4 0 END $5
      FileClose $4
      StrCpy $1 "$2.$3.$5"
    ${EndIf}
  ${EndIf}
FunctionEnd
