; The Windows installer: the CLAP plug-in into the CLAP folder and the whole
; VST3 bundle into the VST3 folder, where hosts look for them:
;   all users (administrator):  %COMMONPROGRAMFILES%\CLAP, %COMMONPROGRAMFILES%\VST3
;   just the current user:      %LOCALAPPDATA%\Programs\Common\CLAP, ...\VST3
; Silent install: /S, with /CURRENTUSER or /ALLUSERS to choose (default: all
; users when run by an administrator, else the current user, or the scope of
; an earlier installation, which is then upgraded in place). The uninstaller
; is registered in Add/Remove Programs and removes exactly what was installed.
; It never replaces a newer version unless given /ALLOWDOWNGRADE (asked in
; the dialog), and never leaves hosts two copies to scan: an installation
; in the other scope is offered for removal (silently: refused, exit code 6).
;
; Built on Linux with Debian's makensis from the generated identity.nsh,
; which defines the identity and the paths (cmake/windows_packages.cmake).

; The plug-in is 64-bit only, and so is the installer.
Target amd64-unicode
!include "identity.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WordFunc.nsh"
!include "MUI2.nsh"
!include "nsDialogs.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_KEY}"
!define UNINSTALLER "Uninstall ${PRODUCT_NAME}.exe"

Name "${PRODUCT_NAME} ${VERSION}"
OutFile "${OUT_FILE}"
RequestExecutionLevel highest
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT_NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=1033 "CompanyName" "${VENDOR}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT_NAME} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

Var AllUsers      ; 1: every user's folders, 0: the current user's
Var ClapDir
Var Vst3Dir
Var ScopeAllRadio
Var ScopeUserRadio

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
Page custom ScopePage ScopePageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
; The confirmation names the folders the plug-ins are removed from, not only
; the one that holds the uninstaller.
!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT_NAME} will be removed from $ClapDir and $Vst3Dir."
!define MUI_UNCONFIRMPAGE_TEXT_LOCATION "Uninstalling from:"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ConfirmPageShow
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Folders and registry view for the scope in $AllUsers.
!macro UseScope
  ${If} $AllUsers == 1
    SetShellVarContext all
    StrCpy $ClapDir "$COMMONFILES64\CLAP"
    StrCpy $Vst3Dir "$COMMONFILES64\VST3"
    StrCpy $INSTDIR "$PROGRAMFILES64\${VENDOR}\${PRODUCT_NAME}"
  ${Else}
    SetShellVarContext current
    StrCpy $ClapDir "$LOCALAPPDATA\Programs\Common\CLAP"
    StrCpy $Vst3Dir "$LOCALAPPDATA\Programs\Common\VST3"
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${VENDOR}\${PRODUCT_NAME}"
  ${EndIf}
!macroend

Function .onInit
  UserInfo::GetAccountType
  Pop $0
  ; An earlier installation decides the default scope: it is upgraded in place.
  StrCpy $AllUsers 0
  ${If} $0 == "Admin"
    StrCpy $AllUsers 1
  ${EndIf}
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $2 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $1 != ""
  ${AndIf} $2 == ""
    StrCpy $AllUsers 0
  ${EndIf}
  ${GetParameters} $3
  ClearErrors
  ${GetOptions} $3 "/CURRENTUSER" $4
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $3 "/ALLUSERS" $4
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ${If} $AllUsers == 1
  ${AndIf} $0 != "Admin"
    MessageBox MB_ICONSTOP|MB_OK "Installing for all users needs administrator rights; run the installer as an administrator or choose /CURRENTUSER." /SD IDOK
    SetErrorLevel 5
    Abort
  ${EndIf}
  Call RefuseDowngrade
  ${If} ${Silent}
    Call RefuseOtherScope
  ${EndIf}
FunctionEnd

; An installed version newer than this one stays, unless /ALLOWDOWNGRADE
; or the user says otherwise.
Function RefuseDowngrade
  ${GetParameters} $3
  ClearErrors
  ${GetOptions} $3 "/ALLOWDOWNGRADE" $4
  ${IfNot} ${Errors}
    Return
  ${EndIf}
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ReadRegStr $2 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${VersionCompare} $1 $2 $3
  ${If} $3 == 2
    StrCpy $1 $2
  ${EndIf}
  ${If} $1 == ""
    Return
  ${EndIf}
  ${VersionCompare} $1 "${VERSION}" $3
  ${If} $3 == 1
    MessageBox MB_ICONEXCLAMATION|MB_YESNO|MB_DEFBUTTON2 "${PRODUCT_NAME} $1 is installed, newer than this installer's ${VERSION}. Replace it with the older version?" /SD IDNO IDYES downgrade
    SetErrorLevel 4
    Quit
    downgrade:
  ${EndIf}
FunctionEnd

; The scope not chosen: its registration, folder and scope name.
!macro OtherScope location name
  ${If} $AllUsers == 1
    ReadRegStr ${location} HKCU "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy ${name} "you (the current user)"
  ${Else}
    ReadRegStr ${location} HKLM "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy ${name} "all users"
  ${EndIf}
!macroend

; Silently, an installation in the other scope is not replaced: the user
; decides which one stays.
Function RefuseOtherScope
  !insertmacro OtherScope $1 $2
  ${If} $1 != ""
    MessageBox MB_ICONSTOP|MB_OK "${PRODUCT_NAME} is already installed for $2; remove that installation first, so that hosts do not find two copies." /SD IDOK
    SetErrorLevel 6
    Quit
  ${EndIf}
FunctionEnd

; In the dialog, an installation in the other scope is offered for removal.
Function OfferOtherScopeRemoval
  !insertmacro OtherScope $1 $2
  ${If} $1 == ""
    Return
  ${EndIf}
  MessageBox MB_ICONQUESTION|MB_YESNO "${PRODUCT_NAME} is already installed for $2, and hosts would find two copies. Remove that installation and install this one?" IDYES remove
  Abort
  remove:
  ExecWait '"$1\${UNINSTALLER}" /S _?=$1' $3
  ${If} $3 != 0
    MessageBox MB_ICONSTOP|MB_OK "The installation for $2 could not be removed (it may need administrator rights)."
    Abort
  ${EndIf}
  Delete "$1\${UNINSTALLER}"
  RMDir "$1"
  RMDir "$1\.."
FunctionEnd

Function ScopePage
  !insertmacro MUI_HEADER_TEXT "Choose users" "Install ${PRODUCT_NAME} for everyone on this computer or just for you."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateRadioButton} 0 10u 100% 12u "For all users (needs administrator rights): Common Files\CLAP and \VST3"
  Pop $ScopeAllRadio
  ${NSD_CreateRadioButton} 0 30u 100% 12u "Just for me: AppData\Local\Programs\Common\CLAP and \VST3"
  Pop $ScopeUserRadio
  UserInfo::GetAccountType
  Pop $1
  ${If} $1 != "Admin"
    EnableWindow $ScopeAllRadio 0
  ${EndIf}
  ${If} $AllUsers == 1
    ${NSD_Check} $ScopeAllRadio
  ${Else}
    ${NSD_Check} $ScopeUserRadio
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ScopePageLeave
  ${NSD_GetState} $ScopeAllRadio $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  Call OfferOtherScopeRemoval
FunctionEnd

Section "Install"
  !insertmacro UseScope
  ; Upgrading in place: the earlier version's bundle goes first, so that no
  ; file of it lingers inside the new one.
  Delete "$ClapDir\${LIBRARY_NAME}.clap"
  RMDir /r "$Vst3Dir\${LIBRARY_NAME}.vst3"

  SetOutPath "$ClapDir"
  File "${BUNDLE_DIR}/${LIBRARY_NAME}.clap"
  SetOutPath "$Vst3Dir"
  File /r "${BUNDLE_DIR}/${LIBRARY_NAME}.vst3"
  SetOutPath "$INSTDIR"
  File "${NOTICES_FILE}"
  File "${MANUAL_FILE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; SHCTX is HKLM for all users and HKCU for one, after UseScope.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${VENDOR}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${URL}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "HelpLink" "${URL}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${UNINSTALLER}",0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$Vst3Dir\${LIBRARY_NAME}.vst3" "/S=0K" $0 $1 $2
  ${GetSize} "$ClapDir" "/M=${LIBRARY_NAME}.clap /S=0K /G=0" $3 $1 $2
  IntOp $0 $0 + $3
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The uninstaller lives in its scope's folder: the registered all-users
; location tells the two apart.
Function un.onInit
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  StrCpy $AllUsers 0
  ${If} $0 == $INSTDIR
    StrCpy $AllUsers 1
  ${EndIf}
  StrCpy $0 $INSTDIR
  !insertmacro UseScope
  StrCpy $INSTDIR $0
FunctionEnd

; The "Uninstalling from" field shows the plug-ins' folders.
Function un.ConfirmPageShow
  FindWindow $0 "#32770" "" $HWNDPARENT
  GetDlgItem $0 $0 1000
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$ClapDir; $Vst3Dir"
FunctionEnd

Section "Uninstall"
  Delete "$ClapDir\${LIBRARY_NAME}.clap"
  RMDir /r "$Vst3Dir\${LIBRARY_NAME}.vst3"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\manual.html"
  Delete "$INSTDIR\${UNINSTALLER}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ; Folders only go when nothing else is left in them.
  RMDir "$ClapDir"
  RMDir "$Vst3Dir"
  RMDir "$INSTDIR"
  RMDir "$INSTDIR\.."
  ${If} $AllUsers == 0
    RMDir "$LOCALAPPDATA\Programs\Common"
  ${EndIf}
SectionEnd
