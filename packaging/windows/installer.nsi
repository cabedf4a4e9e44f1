; The ZARVO TV installer: a per-user install that needs no elevation, into
; %LOCALAPPDATA%\Programs\ZARVO TV, of the program and the WebView2 loader beside it; a Start-menu
; shortcut and an uninstaller under the user's Uninstall key.
;
; Switches (the updater passes "/P /R /UPDATE /ARGS" and the program's own arguments):
;   /S        silent: no window at all
;   /P        passive: the progress page only, no question, closes itself
;   /R        start the program when done
;   /UPDATE   replace the installed copy in its own folder, once the running program has ended
;   /ARGS     everything after it is handed to the started program
; Other switches are ignored.
;
; makensis gets, with -D: PRODUCT, VERSION (MAJOR.MINOR.PATCH), IDENTIFIER (the program's data
; folder under %LOCALAPPDATA% and the name of its Uninstall key), PUBLISHER, PROGRAM (the client
; to install as mirv.exe), LOADER (WebView2Loader.dll), ICON, RUNTIME_URL, STAGE (the build's
; folder for this installer) and OUTFILE; and SIGN, the Authenticode signing command, when the build
; has a certificate.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

; The uninstaller is signed before it is packed, so that the copy the installer writes is the
; signed one; the installer once it is written. Either failing fails the build. Signed or not, a
; copy of the packed uninstaller is kept in STAGE for the checks.
!ifdef SIGN
  !uninstfinalize `${SIGN} --copy-to "${STAGE}/uninstall.exe" "%1"` = 0
  !finalize `${SIGN} "%1"` = 0
!else
  !uninstfinalize `cp "%1" "${STAGE}/uninstall.exe"` = 0
!endif

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; How long an update waits for the running program to end: 60 tries, half a second apart.
!define WAIT_TRIES 60

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An installed copy is replaced where it is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

Var Passive
Var StartWhenDone
Var Update
Var ProgramArguments
Var RemoveData

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWithoutQuestions
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipForUpdate
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWithoutQuestions
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one for every user whose language is not listed.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Korean"

LangString ProgramRunning ${LANG_ENGLISH} \
  "${PRODUCT} is still running, so its files cannot be replaced. Close ${PRODUCT} and run the installer again."
LangString ProgramRunning ${LANG_KOREAN} \
  "${PRODUCT}가 아직 실행 중이라 파일을 바꿀 수 없습니다. ${PRODUCT}를 닫은 뒤 설치 프로그램을 다시 실행하세요."
LangString RuntimeMissing ${LANG_ENGLISH} \
  "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer. You can get it from:$\r$\n$\r$\n${RUNTIME_URL}"
LangString RuntimeMissing ${LANG_KOREAN} \
  "${PRODUCT}를 실행하려면 Microsoft Edge WebView2 런타임이 필요한데, 이 컴퓨터에는 설치되어 있지 않습니다. 다음 주소에서 받을 수 있습니다.$\r$\n$\r$\n${RUNTIME_URL}"
LangString DataSection ${LANG_ENGLISH} "Login and settings"
LangString DataSection ${LANG_KOREAN} "로그인 정보와 설정"
LangString DataSectionText ${LANG_ENGLISH} \
  "Also remove what ${PRODUCT} keeps for you: your login and the service's settings."
LangString DataSectionText ${LANG_KOREAN} \
  "${PRODUCT}가 보관하는 로그인 정보와 서비스 설정도 삭제합니다."

; The program sets no legal notice, so neither does its installer.
!pragma warning disable 9100
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=${LANG_KOREAN} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_KOREAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_KOREAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_KOREAN} "FileDescription" "${PRODUCT} 설치"

; Reads the switches from the parameter text, one blank-separated word at a time, up to "/ARGS";
; what follows "/ARGS " is kept as it stands (the updater has already quoted it for a command
; line). Switches match in either case.
Function ReadSwitches
  ${GetParameters} $R0
  StrCpy $R1 0
  next_word:
    StrCpy $R2 $R0 1 $R1
    StrCmp $R2 "" done
    StrCmp $R2 " " 0 +3
      IntOp $R1 $R1 + 1
      Goto next_word
    StrCpy $R3 $R1
  in_word:
    IntOp $R1 $R1 + 1
    StrCpy $R2 $R0 1 $R1
    StrCmp $R2 "" +2
    StrCmp $R2 " " 0 in_word
    IntOp $R4 $R1 - $R3
    StrCpy $R5 $R0 $R4 $R3
    ${If} $R5 == "/ARGS"
      IntOp $R1 $R1 + 1
      StrCpy $ProgramArguments $R0 "" $R1
      Goto done
    ${ElseIf} $R5 == "/P"
      StrCpy $Passive 1
    ${ElseIf} $R5 == "/R"
      StrCpy $StartWhenDone 1
    ${ElseIf} $R5 == "/UPDATE"
      StrCpy $Update 1
    ${EndIf}
    Goto next_word
  done:
FunctionEnd

Function .onInit
  StrCpy $Passive 0
  StrCpy $StartWhenDone 0
  StrCpy $Update 0
  StrCpy $ProgramArguments ""
  Call ReadSwitches
FunctionEnd

Function SkipWithoutQuestions
  ${If} $Passive == 1
    Abort
  ${EndIf}
FunctionEnd

Function SkipForUpdate
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    Abort
  ${EndIf}
FunctionEnd

; The system refuses to open a running program's executable for writing: once that succeeds, the
; program has ended. An update started by the program itself finds it ending; a program that goes
; on running gets WAIT_TRIES half-seconds, then the user is told and nothing changes.
!macro WaitForProgramEnd un
Function ${un}WaitForProgramEnd
  IfFileExists "$INSTDIR\mirv.exe" 0 ended
  StrCpy $R9 0
  try:
    ClearErrors
    FileOpen $R8 "$INSTDIR\mirv.exe" a
    IfErrors 0 opened
    IntOp $R9 $R9 + 1
    IntCmp $R9 ${WAIT_TRIES} still_running
    Sleep 500
    Goto try
  opened:
    FileClose $R8
  ended:
    Return
  still_running:
    MessageBox MB_ICONSTOP|MB_OK "$(ProgramRunning)" /SD IDOK
    SetErrorLevel 3
    Quit
FunctionEnd
!macroend
!insertmacro WaitForProgramEnd ""
!insertmacro WaitForProgramEnd "un."

; Asks the installed loader, as the program does at start, whether a WebView2 runtime is there.
; Without one the program is installed all the same and the user is told where to get it.
Function CheckRuntime
  System::Call 'kernel32::LoadLibraryExW(w "$INSTDIR\WebView2Loader.dll", p 0, i 0x8) p .r9'
  StrCpy $R7 "missing"
  ${If} $9 P<> 0
    System::Call 'kernel32::GetProcAddress(p r9, m "GetAvailableCoreWebView2BrowserVersionString") p .r8'
    ${If} $8 P<> 0
      System::Call '::$8(p 0, *p .r7) i .r6'
      ${If} $6 = 0
      ${AndIf} $7 P<> 0
        System::Call 'ole32::CoTaskMemFree(p r7)'
        StrCpy $R7 "found"
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::FreeLibrary(p r9)'
  ${EndIf}
  ${If} $R7 == "missing"
    MessageBox MB_ICONINFORMATION|MB_OK "$(RuntimeMissing)" /SD IDOK
  ${EndIf}
FunctionEnd

Function StartProgram
  Exec '"$INSTDIR\mirv.exe" $ProgramArguments'
FunctionEnd

Section "-program"
  SetShellVarContext current
  Call WaitForProgramEnd
  SetOutPath "$INSTDIR"
  File "/oname=mirv.exe" "${PROGRAM}"
  File "/oname=WebView2Loader.dll" "${LOADER}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\mirv.exe" "" "$INSTDIR\mirv.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\mirv.exe$\",0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  Call CheckRuntime
  ${If} $Passive == 1
    SetAutoClose true
  ${EndIf}
SectionEnd

Function .onInstSuccess
  ${If} $StartWhenDone == 1
    Call StartProgram
  ${EndIf}
FunctionEnd

Section "-un.program"
  SetShellVarContext current
  Call un.WaitForProgramEnd
  Delete "$INSTDIR\mirv.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: a folder the user put files into keeps them.
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; The web view's data folder holds the user's login; it goes only when the user asks.
Section /o "un.$(DataSection)" UninstallData
  SetShellVarContext current
  RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
SectionEnd

Function un.onInit
  StrCpy $RemoveData 0
  Call un.ReadSwitches
  ${If} $RemoveData == 1
    !insertmacro SelectSection ${UninstallData}
  ${EndIf}
FunctionEnd

; The uninstaller knows one switch of its own besides /S: /REMOVEDATA also removes the data.
Function un.ReadSwitches
  ${GetParameters} $R0
  ${GetOptions} $R0 "/REMOVEDATA" $R1
  ${IfNot} ${Errors}
    StrCpy $RemoveData 1
  ${EndIf}
FunctionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UninstallData} "$(DataSectionText)"
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
