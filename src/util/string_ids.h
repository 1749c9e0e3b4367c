/*
 * Names the entry numbers of the string table, so code can call Res or resText with a name rather
 * than a bare number. Each value must match the ID column of a line in the table text. A number
 * with no line gives nullopt from resText, or an error box and an empty text from Res. The blocks
 * are grouped by window or task, not sorted by number, and gaps between values are harmless
 * because lookup goes through a map by value. Being constexpr at namespace scope, the values have
 * internal linkage, so every including file gets its own copy and can use them as case labels.
 */
#pragma once
// Numbers of the entries of the string table (src/resources/strings.txt).

namespace tess::sid {

// Shared captions
constexpr int BackupBaseName = 2;
// If the table text has two lines with this number, parseStringTable keeps only the first, so
// editing the later line changes nothing.
constexpr int RestoreCaption = 3;
constexpr int Ok = 10;
constexpr int Cancel = 11;
constexpr int Close = 12;
constexpr int CustomGroupN = 20;
constexpr int AutoNameCustomGroups = 21;
constexpr int CustomFiles = 22;
constexpr int AutoNameSysCust = 23;
constexpr int AutoNameSysCustGroups = 24;
constexpr int TessaronError = 30;

// Main window
constexpr int NextBackup = 108;
// No constant is 109. The map only holds the numbers that have lines, so skipping values needs no
// filler entries.
constexpr int BackupNameLabel = 110;
constexpr int ToolbarOptions = 111;
// The toolbar captions 111 to 118 follow the same order as the tooltips 5210 to 5217. Each tooltip
// is its caption plus 5099; for example, ToolbarRescue 116 pairs with TipRescue 5215.
constexpr int ToolbarBackup = 112;
constexpr int ToolbarSelect = 113;
constexpr int ToolbarRestore = 114;
constexpr int ToolbarDelete = 115;
constexpr int ToolbarRescue = 116;
constexpr int ToolbarHelp = 117;
constexpr int ToolbarExit = 118;
constexpr int TypeSystem = 119;
constexpr int TypeCustom = 120;
// Every menu entry from 150 to 180 has its hint at the same number plus 100. For example,
// MenuViewSort 168 goes with HintViewSort 268.
constexpr int MenuAction = 150;
constexpr int MenuActionOptions = 151;
constexpr int MenuActionBackup = 152;
constexpr int MenuActionRestore = 153;
constexpr int MenuActionDelete = 154;
constexpr int MenuActionRescue = 155;
constexpr int MenuActionLock = 156;
constexpr int MenuActionBackupFiles = 157;
constexpr int MenuBackupAllFiles = 158;
constexpr int MenuBackupUserSelected = 159;
constexpr int MenuBackupSystemFiles = 160;
constexpr int MenuBackupCustomFiles = 161;
constexpr int MenuActionExit = 162;
constexpr int MenuView = 163;
constexpr int MenuViewToolbar = 164;
constexpr int MenuViewToolbarText = 165;
constexpr int MenuViewFlatButtons = 166;
constexpr int MenuViewStatusBar = 167;
constexpr int MenuViewSort = 168;
// The six sort entries come in ascending/descending pairs by name, date and type, so the number is
// 169 + 2 × key + descending. For example, date (key 1) descending gives 169 + 2 + 1 = 172.
constexpr int MenuSortNameAsc = 169;
constexpr int MenuSortNameDesc = 170;
constexpr int MenuSortDateAsc = 171;
constexpr int MenuSortDateDesc = 172;
constexpr int MenuSortTypeAsc = 173;
constexpr int MenuSortTypeDesc = 174;
constexpr int MenuViewSaveOnExit = 175;
constexpr int MenuHelp = 176;
constexpr int MenuHelpOverview = 177;
constexpr int MenuHelpTopics = 178;
constexpr int MenuHelpWebPage = 179;
constexpr int MenuHelpAbout = 180;
// The plus-100 pairing ends at 180. This entry's hint is HintUnlock 5230, not 281.
constexpr int MenuActionUnlock = 181;

// Custom-file archive messages
constexpr int ZipSkipNotFound = 205;
// The skip reasons run from 205 to 213 without gaps. ZipSkipDiskFull 9510 and ZipSkipLinkOutside
// 9859 are skip texts outside that range, so a test for 205 to 213 alone misses them.
constexpr int ZipSkipUnknownMethod = 206;
constexpr int ZipSkipBadCrc = 207;
constexpr int ZipSkipUpToDate = 208;
constexpr int ZipSkipCannotOpen = 209;
constexpr int ZipSkipBadPassword = 210;
constexpr int ZipSkipCorrupted = 211;
constexpr int ZipSkipExists = 212;
constexpr int ZipSkipBadName = 213;

// Menu hints, in menu order
constexpr int HintAction = 250;
constexpr int HintOptions = 251;
constexpr int HintBackup = 252;
constexpr int HintRestore = 253;
constexpr int HintDelete = 254;
constexpr int HintRescue = 255;
constexpr int HintLock = 256;
constexpr int HintBackupFiles = 257;
constexpr int HintBackupAllFiles = 258;
constexpr int HintBackupUserSelected = 259;
constexpr int HintBackupSystemFiles = 260;
constexpr int HintBackupCustomFiles = 261;
constexpr int HintExit = 262;
constexpr int HintView = 263;
constexpr int HintViewToolbar = 264;
constexpr int HintViewToolbarText = 265;
constexpr int HintViewFlatButtons = 266;
constexpr int HintViewStatusBar = 267;
constexpr int HintViewSort = 268;
constexpr int HintSortNameAsc = 269;
constexpr int HintSortNameDesc = 270;
constexpr int HintSortDateAsc = 271;
constexpr int HintSortDateDesc = 272;
constexpr int HintSortTypeAsc = 273;
constexpr int HintSortTypeDesc = 274;
constexpr int HintViewSaveOnExit = 275;
constexpr int HintHelp = 276;
constexpr int HintHelpOverview = 277;
constexpr int HintHelpTopics = 278;
constexpr int HintHelpWebPage = 279;
constexpr int HintHelpAbout = 280;

// Rescue disk
constexpr int RescueFilesMissingTitle = 304;
// Here each title comes directly before its message, as with 304 and 305. No constant uses 307 to
// 311.
constexpr int RescueFilesMissing = 305;
constexpr int RescueMayNotFunction = 306;
constexpr int CreateRescueTitle = 312;
// The four steps run without gaps, so step n is 313 + n; for example, step 2 is 315.
constexpr int CreateRescueStep0 = 313;
constexpr int CreateRescueStep1 = 314;
constexpr int CreateRescueStep2 = 315;
constexpr int CreateRescueStep3 = 316;
constexpr int RescueNotCreatedTitle = 317;
constexpr int RescueNotCreated = 318;
constexpr int CreateRescueErrorTitle = 319;
constexpr int RescueFileNotFound = 320;
constexpr int RescueCancelledTitle = 321;
constexpr int RescueNotFinished = 322;
constexpr int RescueCreatedTitle = 323;
constexpr int RescueCreatedLabel = 324;
constexpr int UpdateRescueCheckTitle = 331;
constexpr int InsertRescueDisk = 332;
constexpr int CreateRescueAskTitle = 333;
// No constant is 334, so the numbers in this group jump from 333 to 335.
constexpr int RescueDiskErrorTitle = 335;
constexpr int NotARescueDisk = 336;
constexpr int CreateNewRescueDisk = 337;

// Status window
constexpr int StatusFileLabel = 400;
// The status texts run from 400 to 412 without gaps. The cancel question that follows starts a
// separate run at 450.
constexpr int CreatingRescueDisk = 401;
constexpr int CopyingSupportFiles = 402;
constexpr int CreatingStartupFiles = 403;
constexpr int BackupStatus = 404;
constexpr int PreparingRegistryFiles = 405;
constexpr int CopyingFiles = 406;
constexpr int RestoreStatus = 407;
constexpr int CopyingSystemFiles = 408;
constexpr int DriveStatus = 409;
constexpr int CopyingZipFile = 410;
constexpr int PreparingToProcessFiles = 411;
constexpr int CustomRestoreStatus = 412;
// The title comes directly before its question, 450 then 451.
constexpr int CancelProcessingTitle = 450;
constexpr int CancelProcessingAsk = 451;

// Options dialog
constexpr int OptionsTitle = 500;
constexpr int OptScheduledBackupFrame = 501;
constexpr int OptSelectGroups = 502;
// Four file-group captions without gaps, 503 to 506.
constexpr int SystemFiles = 503;
constexpr int RegistryFiles = 504;
constexpr int WinFiles = 505;
constexpr int DosFiles = 506;
constexpr int OptCustomFilesFrame = 507;
constexpr int OptCustomFileViews = 508;
constexpr int OptShowDetailedIcons = 509;
constexpr int OptShowFolders = 510;
constexpr int OptShowSplash = 511;
constexpr int OptCompressionFrame = 512;
constexpr int Browse = 513;
constexpr int OptMaxSystemFrame = 514;
constexpr int OptSystemPathFrame = 515;
constexpr int OptScheduleFrame = 516;
constexpr int OptAddTessaronTo = 517;
constexpr int OptSystemAgent = 518;
constexpr int OptStartUpFolder = 519;
constexpr int OptDesktop = 520;
constexpr int OptScheduleButton = 521;
constexpr int OptMaxCustomFrame = 522;
constexpr int OptSameAsSystemMax = 523;
constexpr int OptCustomRestoreFrame = 524;
// The three overwrite choices run without gaps: ask 525, always 526, never 527. So choice n is 525
// + n.
constexpr int OverwriteAsk = 525;
constexpr int OverwriteAlways = 526;
constexpr int OverwriteNever = 527;
constexpr int UseStoredFolders = 528;
constexpr int OverwriteLabel = 529;
constexpr int OptPasswordFrame = 530;
constexpr int OptSavePassword = 531;
constexpr int OptCustomBackupFrame = 532;
constexpr int OptSelectFiles = 533;
constexpr int OptSameAsSystemPath = 534;
constexpr int OptPathLabel = 535;
constexpr int OptCompressionLabel = 536;
constexpr int OptAllCustomFiles = 537;
constexpr int OptAltPathFrame = 538;
constexpr int UseAlternatePath = 539;
constexpr int OptTabSystem = 540;
constexpr int OptTabCustom = 541;
constexpr int OptTabSchedule = 542;
constexpr int OptTabOther = 543;
// The backup kinds run all files 544, system only 545, custom only 546.
constexpr int KindAllFiles = 544;
constexpr int KindSystemFilesOnly = 545;
constexpr int KindCustomFilesOnly = 546;
// The four compression levels rise from none to slowest, 547 to 550, so level n is 547 + n.
constexpr int CompressionNone = 547;
constexpr int CompressionFastest = 548;
constexpr int CompressionDefault = 549;
constexpr int CompressionSlowest = 550;
// The browse captions run from 551 to 557; BrowseForFolder 557 ends the run.
constexpr int BrowseBackupPath = 551;
constexpr int BrowsePkZipPath = 552;
constexpr int BrowseLhaPath = 553;
constexpr int BrowseAltPath = 554;
constexpr int BrowseCustomPath = 555;
constexpr int BrowseSelectedPath = 556;
constexpr int BrowseForFolder = 557;
constexpr int PasswordErrorTitle = 560;
constexpr int PasswordNotCorrect = 561;
constexpr int RescueUpdatedTitle = 563;
constexpr int RescueUpdated = 564;
constexpr int PathErrorSuffix = 565;
constexpr int CantFindToolFiles = 566;
constexpr int PasswordWarningTitle = 567;
// The four warning parts run without gaps, 568 to 571, with their title at 567 just before.
constexpr int PasswordWarning1 = 568;
constexpr int PasswordWarning2 = 569;
constexpr int PasswordWarning3 = 570;
constexpr int PasswordWarning4 = 571;
constexpr int RestoreSomeCustomTitle = 572;
constexpr int RestoreSomeCustom1 = 573;
constexpr int RestoreSomeCustom2 = 574;
constexpr int DeleteBackupsTitle = 575;
// Both surplus messages have three parts, and each custom part is its system part plus 3. For
// example, SurplusSystem2 577 pairs with SurplusCustom2 580.
constexpr int SurplusSystem1 = 576;
constexpr int SurplusSystem2 = 577;
constexpr int SurplusSystem3 = 578;
constexpr int SurplusCustom1 = 579;
constexpr int SurplusCustom2 = 580;
constexpr int SurplusCustom3 = 581;
constexpr int ContinueAnyway = 582;
constexpr int UpdateRescueTitle = 583;
constexpr int RescueShouldBeUpdated = 584;
constexpr int UpdateRescueNow = 585;
constexpr int MaxSystemLimitTitle = 587;
// The custom limit texts sit 4 above the system ones: title 587 pairs with 591, part 1 588 with
// 592, part 2 589 with 593.
constexpr int MaxSystemLimit1 = 588;
constexpr int MaxSystemLimit2 = 589;
constexpr int MaxCustomLimitTitle = 591;
constexpr int MaxCustomLimit1 = 592;
constexpr int MaxCustomLimit2 = 593;

// Version
constexpr int VersionText = 605;

// Group editor
constexpr int SelectCustomFiles = 701;
constexpr int SelectCustomFilesFrom = 702;
constexpr int OptionsMore = 703;
constexpr int BackToFileList = 704;
constexpr int AvailableFoldersFiles = 705;
constexpr int ScanningDrive = 706;
constexpr int FilesToBackup = 707;
// Backup 707 and restore 708 are adjacent, so one can be picked by adding 0 or 1 to 707.
constexpr int FilesToRestore = 708;
constexpr int GroupEdit = 709;
constexpr int GroupAdd = 710;
constexpr int SubdirsButton = 711;
constexpr int AddWildcardButton = 712;
constexpr int DeleteButton = 713;
constexpr int AddFromAvailable = 714;
constexpr int ColumnFiles = 715;
constexpr int ColumnSubdirs = 716;
constexpr int GroupLabel = 717;
constexpr int CustomRestoreOptions = 718;
constexpr int MissingFilesTitle = 719;
constexpr int MissingCustomArchivesWarning = 720;
constexpr int StopScanningTitle = 721;
// The three explanation parts 722 to 724 come before the question 725, with the title at 721.
constexpr int StopScanning1 = 722;
constexpr int StopScanning2 = 723;
constexpr int StopScanning3 = 724;
constexpr int StopScanningAsk = 725;
constexpr int CustomGroupWarningTitle = 726;
constexpr int TooManyGroups = 727;
constexpr int NeedOneGroup = 728;

// Reply box and overwrite query
constexpr int ReplyCancel = 800;
// The replies run Cancel 800, NoToAll 801, No 802, YesToAll 803, Yes 804. Each single reply comes
// directly after its to-all form.
constexpr int ReplyNoToAll = 801;
constexpr int ReplyNo = 802;
constexpr int ReplyYesToAll = 803;
constexpr int ReplyYes = 804;
constexpr int OverwriteFileTitle = 805;
constexpr int OverwriteFileAsk = 806;
constexpr int CancelRestoreTitle = 810;
constexpr int CancelRestoreAsk = 811;

// Text entry window
constexpr int PasswordRequired = 900;
// The text entry captions skip 905; 904 is followed by 906.
constexpr int VerifyNewPassword = 901;
constexpr int AddCustomGroup = 902;
constexpr int EditCustomGroup = 903;
constexpr int WildcardTitle = 904;
constexpr int PathLabel = 906;
constexpr int EnterGroupName = 907;
constexpr int PasswordLabel = 908;

// Backup list pop-up menu, in menu order
constexpr int PopRestore = 1000;
// The eight system file names run from 1001 to 1008 without gaps, between PopRestore 1000 and
// PopCustomNew 1009.
constexpr int PopFileSystemDat = 1001;
constexpr int PopFileUserDat = 1002;
constexpr int PopFileMsdosSys = 1003;
constexpr int PopFileProtocolIni = 1004;
constexpr int PopFileSystemIni = 1005;
constexpr int PopFileWinIni = 1006;
constexpr int PopFileAutoexecBat = 1007;
constexpr int PopFileConfigSys = 1008;
constexpr int PopCustomNew = 1009;
constexpr int PopCustomMenu = 1010;
constexpr int PopCustomAll = 1011;
constexpr int PopRestoreAll = 1012;
constexpr int PopRename = 1013;
constexpr int PopDelete = 1014;
constexpr int PopLock = 1015;
constexpr int WhatsThis = 1016;
constexpr int PopProperties = 1017;

// System Agent dialog
constexpr int SageTitle = 1100;
// The days run from Sunday 1103 to Saturday 1109 without gaps, so Sunday plus n is the nth day
// after it; for example, Sunday + 3 = 1106, Wednesday.
constexpr int SageWhichDays = 1101;
constexpr int SageStartTime = 1102;
constexpr int Sunday = 1103;
constexpr int Monday = 1104;
constexpr int Tuesday = 1105;
constexpr int Wednesday = 1106;
constexpr int Thursday = 1107;
constexpr int Friday = 1108;
constexpr int Saturday = 1109;

// Backup selection dialog
constexpr int SelectDataTitle = 1110;
constexpr int SelectFilesButton = 1111;
constexpr int SetDefaultButton = 1112;
// No constant uses 1113 or 1114; the daily error pair starts at 1115.
constexpr int DailyErrorTitle = 1115;
constexpr int SelectOneDay = 1116;

// Skipped-files dialog
constexpr int SkippedFilesTitle = 1120;
constexpr int SkippedFilesLabel = 1121;
constexpr int CopyButton = 1122;
constexpr int CopiedToClipboard = 1123;

// StartUp options dialog
constexpr int StartUpOptionsTitle = 1130;
// The start-up entries run from 1131 to 1141, with the title at 1130.
constexpr int RunAtStartUp = 1131;
constexpr int StartEveryTime = 1132;
constexpr int StartDaily = 1133;
constexpr int StartWeekly = 1134;
constexpr int StartEvery = 1135;
constexpr int DaysRange = 1136;
constexpr int StartUpDelayLabel = 1137;
constexpr int SecondsRange = 1138;
constexpr int DelayTimeTitle = 1139;
constexpr int EveryXDaysTitle = 1140;
constexpr int NumberRange = 1141;

// Resource errors and diskette file errors
constexpr int ResourceErrorTitle = 1500;
// Res reads this entry and ResourceErrorTitle 1500 through resText with literal fallbacks, so the
// error box still appears when neither has a line. The message is this text followed by the
// decimal id; for id 42 it ends in "42".
constexpr int MissingResourceId = 1501;
constexpr int StartupFilesErrorTitle = 1502;
constexpr int StartupFilesError = 1503;

// Program runner and file services
constexpr int RegistryErrorTitle = 1544;
// The registry title 1544 comes just before its message 1545. The file-service texts then run on
// from 1552 to 1563.
constexpr int RegistryFlushError = 1545;
constexpr int ErrorCopyingSystemFiles = 1552;
constexpr int DosLineTooLong = 1553;
constexpr int PickShorterPath = 1554;
constexpr int DosLinePaths = 1555;
constexpr int ExecutingCommand = 1556;
constexpr int FileCopyErrorTitle = 1557;
constexpr int CopyRetryAsk = 1558;
constexpr int FileErrorTitle = 1559;
constexpr int ErrorDeletingFile = 1560;
constexpr int DiskErrorTitle = 1561;
constexpr int ErrorCreatingDirectory = 1562;
constexpr int CopyFailed = 1563;

// Restore batch file and rescue diskette batch files
constexpr int BatRestoreProgram = 1600;
// The batch file lines run from 1600 to 1607 and from 1610 to 1617; no constant uses 1608 or 1609.
constexpr int BatCantFindBackup = 1601;
constexpr int BatRestoreFrom = 1602;
constexpr int BatPressCtrlC = 1603;
constexpr int BatWillOverwrite = 1604;
constexpr int BatLastChance = 1605;
constexpr int BatRemoveRescueDisk = 1606;
constexpr int BatRestartComputer = 1607;
constexpr int BatUsage = 1610;
constexpr int BatExample = 1611;
constexpr int BatBlankName = 1612;
constexpr int BatNoExtension = 1613;
constexpr int BatRescueDiskTitle = 1614;
// Two parts 1615 and 1616, then the prompt 1617.
constexpr int BatCopySystemFiles1 = 1615;
constexpr int BatCopySystemFiles2 = 1616;
constexpr int BatCopySystemFilesPrompt = 1617;

// Start-up, settings and catalogue
constexpr int ProductName = 5000;
// The start-up block begins at 5000 with ProductName and MakerName before the settings texts.
constexpr int MakerName = 5001;
constexpr int SettingsLoadError = 5010;
constexpr int SettingsBackedUpTo = 5011;
constexpr int ErrorReadingIniTitle = 5012;
constexpr int SettingsWillBeReset = 5013;
constexpr int ErrorReadingIni = 5014;
constexpr int ContactCorvane = 5015;
// Three numbered parts 5020 to 5022, with FatalErrorTitle 5023 right after them.
constexpr int NoTempDir1 = 5020;
constexpr int NoTempDir2 = 5021;
constexpr int NoTempDir3 = 5022;
constexpr int FatalErrorTitle = 5023;
constexpr int BackupErrorTitle = 5030;
constexpr int ErrorFindingEmptyBackup = 5031;
constexpr int NoteTitle = 5032;
constexpr int MaximumNotANumber = 5033;
constexpr int MaximumAboveCeiling = 5034;
// The reasons a settings file is refused run from 5035 to 5039 without gaps.
constexpr int SettingsIsAFolder = 5035;
constexpr int SettingsWrongEncoding = 5036;
constexpr int SettingsBinary = 5037;
constexpr int SettingsBareCR = 5038;
constexpr int SettingsCannotRead = 5039;
constexpr int RecordNameRefused = 5040;
constexpr int NoFreeBackupNumber = 5041;
constexpr int DeleteABackupToFreeANumber = 5042;
constexpr int ArchiveSharedKept = 5043;

// Processor exception names
constexpr int ExAccessViolation = 5050;
// Twenty-three exception names run from 5050 to 5072 without gaps. ExUnknownPrefix 5073 follows as
// the next number.
constexpr int ExDatatypeMisalignment = 5051;
constexpr int ExBreakpoint = 5052;
constexpr int ExSingleStep = 5053;
constexpr int ExArrayBoundsExceeded = 5054;
constexpr int ExFloatDenormalOperand = 5055;
constexpr int ExDivideByZero = 5056;
constexpr int ExFloatInexactResult = 5057;
constexpr int ExInvalidOperation = 5058;
constexpr int ExFloatOverflow = 5059;
constexpr int ExFloatStackCheck = 5060;
constexpr int ExFloatUnderflow = 5061;
constexpr int ExIntegerDivideByZero = 5062;
constexpr int ExIntegerOverflow = 5063;
constexpr int ExPrivilegedInstruction = 5064;
constexpr int ExInPageError = 5065;
constexpr int ExIllegalInstruction = 5066;
constexpr int ExNonContinuable = 5067;
constexpr int ExStackOverflow = 5068;
constexpr int ExInvalidDisposition = 5069;
constexpr int ExGuardPageViolation = 5070;
constexpr int ExInvalidHandle = 5071;
constexpr int ExControlCExit = 5072;
constexpr int ExUnknownPrefix = 5073;

// File attributes
constexpr int AttrErrorForFile = 5100;
// The attribute texts are 5100 to 5102; set and reset sit next to each other.
constexpr int AttrSet = 5101;
constexpr int AttrReset = 5102;

// Main window
constexpr int PreviousBackups = 5200;
// The tabs run All 5201, System 5202, Custom 5203. The columns 5204 to 5206 follow the name, date,
// type order of the sort entries 169 to 174.
constexpr int TabAll = 5201;
constexpr int TabSystem = 5202;
constexpr int TabCustom = 5203;
constexpr int ColumnName = 5204;
constexpr int ColumnDate = 5205;
constexpr int ColumnType = 5206;
constexpr int TipOptions = 5210;
constexpr int TipBackup = 5211;
constexpr int TipSelect = 5212;
constexpr int TipRestore = 5213;
constexpr int TipDelete = 5214;
constexpr int TipRescue = 5215;
constexpr int TipHelp = 5216;
constexpr int TipExit = 5217;
// The four selection captions run from 5220 to 5223 without gaps.
constexpr int SelectAllFiles = 5220;
constexpr int SelectUserSelected = 5221;
constexpr int SelectSystemFiles = 5222;
constexpr int SelectCustomAllGroups = 5223;
constexpr int HintUnlock = 5230;
// Four parts 5240 to 5243, with their title 5244 after them rather than before.
constexpr int SecondCopy1 = 5240;
constexpr int SecondCopy2 = 5241;
constexpr int SecondCopy3 = 5242;
constexpr int SecondCopy4 = 5243;
constexpr int AlreadyRunningTitle = 5244;
// Three warning parts 5250 to 5252, with the title last at 5253.
constexpr int ZipMagicWarning1 = 5250;
constexpr int ZipMagicWarning2 = 5251;
constexpr int ZipMagicWarning3 = 5252;
constexpr int ZipMagicWarningTitle = 5253;
constexpr int BadCommandLine = 5260;
constexpr int CountdownCaption = 5261;
constexpr int RestoreNeedsName = 5262;

// Backup list pop-up hints
constexpr int PopHintRestore = 5270;
constexpr int PopHintNotAvailable = 5271;
constexpr int PopHintCustomFiles = 5272;
constexpr int PopHintAllCustomFiles = 5273;
constexpr int PopHintRestoreAll = 5274;
constexpr int PopHintRename = 5275;
constexpr int PopHintWhatsThis = 5276;
constexpr int PopHintSort = 5277;
constexpr int PopHintProperties = 5278;

// Backup
constexpr int CantFindCompressor = 5400;
constexpr int CompressionPathErrorTitle = 5401;
constexpr int InvalidSystemPathNote = 5402;
constexpr int InvalidCustomPathNote = 5403;
constexpr int InvalidBackupPaths = 5404;
constexpr int ContinueWithBackup = 5405;
constexpr int PathErrorTitle = 5406;
constexpr int ErrorCompressingFile = 5407;
constexpr int CantFindBackupFile = 5408;
constexpr int NothingToDo = 5409;
constexpr int NoFilesTitle = 5410;
constexpr int UnlockSystemToCreate = 5411;
constexpr int UnlockCustomToCreate = 5412;
constexpr int TempNoSpace = 5413;
// Free space 5414 and required space 5415 are adjacent entries.
constexpr int FreeSpaceBytes = 5414;
constexpr int RequiredSpaceBytes = 5415;
constexpr int FreeDiskSpace = 5416;
constexpr int NoFreeSpaceTitle = 5417;
constexpr int FilesMissingFromBackup = 5418;
constexpr int OutOfDiskSpaceIn = 5419;
constexpr int FilesMayBeOpen = 5420;
constexpr int UseBackupAnyway = 5421;
constexpr int BackupToAsk = 5422;

// Restore
constexpr int RestoreFollowingFiles = 5500;
// An opening text 5501 and a closing text 5502 that come as a pair.
constexpr int RestoreNameOpen = 5501;
constexpr int RestoreNameClose = 5502;
constexpr int RestoreAllCustomFiles = 5503;
constexpr int MissingSystemArchive = 5504;
constexpr int MissingCustomArchiveFiles = 5505;
constexpr int MissingBackupsTitle = 5506;
constexpr int ListAllCustomFiles = 5507;
constexpr int ListUserSelectedCustom = 5508;
constexpr int InvalidAltPath = 5509;
constexpr int ContinueWithRestore = 5510;
constexpr int RestoreFrom = 5511;
constexpr int RestoreTo = 5512;
constexpr int RestoreToDefault = 5513;
// Three registry overwrite parts 5514 to 5516, followed by AreYouSure 5517.
constexpr int RegistryOverwrite1 = 5514;
constexpr int RegistryOverwrite2 = 5515;
constexpr int RegistryOverwrite3 = 5516;
constexpr int AreYouSure = 5517;
constexpr int CantRestoreTo = 5518;
constexpr int RestoreErrorTitle = 5519;
constexpr int ErrorUncompressingFile = 5520;
// Three parts 5521 to 5523, with the title last at 5524.
constexpr int RestartAsk1 = 5521;
constexpr int RestartAsk2 = 5522;
constexpr int RestartAsk3 = 5523;
constexpr int RestartTitle = 5524;

// Delete, lock and properties
constexpr int DeleteBackupAsk = 5600;
constexpr int DeleteSystemBackupAsk = 5601;
constexpr int DeleteCustomBackupAsk = 5602;
constexpr int DeleteTitle = 5603;
constexpr int DeleteLockedAsk = 5604;
constexpr int DeleteLockedTitle = 5605;
constexpr int LockErrorTitle = 5610;
// The limit texts and unlock texts alternate by scope in the order both, system, custom: limit
// 5611, 5613, 5615 and unlock 5612, 5614, 5616.
constexpr int LockLimitBoth = 5611;
constexpr int UnlockBothToLock = 5612;
constexpr int LockLimitSystem = 5613;
constexpr int UnlockSystemToLock = 5614;
constexpr int LockLimitCustom = 5615;
constexpr int UnlockCustomToLock = 5616;
constexpr int LockWarningTitle = 5620;
// Same scope order as the lock limits: each statement is followed by its question, 5621 to 5626.
constexpr int IncreaseMaxBoth = 5621;
constexpr int IncreaseMaxBothAsk = 5622;
constexpr int IncreaseMaxSystem = 5623;
constexpr int IncreaseMaxSystemAsk = 5624;
constexpr int IncreaseMaxCustom = 5625;
constexpr int IncreaseMaxCustomAsk = 5626;
constexpr int SystemBackupsMissing = 5630;
constexpr int MissingBackupsListTitle = 5631;
constexpr int PropertiesTitle = 5640;
constexpr int PropSystemFile = 5641;
constexpr int PropMissing = 5642;
constexpr int PropNotApplicable = 5643;
constexpr int PropCustomFiles = 5644;

// Custom groups, editor and selection dialogs
constexpr int EditorGroupPrefix = 5700;
constexpr int CannotDeleteObject = 5701;
constexpr int DriveErrorTitle = 5702;
constexpr int ReadingFolder = 5703;
constexpr int TryAgain = 5704;
constexpr int AddGroupOk = 5705;
constexpr int SelectFilesToRestore = 5706;
constexpr int ListSelectAll = 5707;
constexpr int ListSelectNone = 5708;
constexpr int FilesCountSuffix = 5709;
constexpr int AutoNameSeparator = 5710;
// The ten editor pop-up entries 5720 to 5729 match the hints 9801 to 9810 one for one, each hint
// being its entry plus 4081. For example, PopRefresh 5722 pairs with HintRefreshFolder 9803.
constexpr int PopAddFolder = 5720;
constexpr int PopAddFolderSubdirs = 5721;
constexpr int PopRefresh = 5722;
constexpr int PopAdd = 5723;
constexpr int PopSelectAll = 5724;
constexpr int PopSelectNone = 5725;
constexpr int PopAddWildcard = 5726;
constexpr int PopIncludeSubdirs = 5727;
constexpr int PopAddToRestoreList = 5728;
constexpr int PopDeleteEntries = 5729;

// Options dialog: compressor choice and folder browser
constexpr int CompTypeLha = 6000;
// The two compressor names are adjacent, 6000 and 6001.
constexpr int CompTypeZip = 6001;
constexpr int BackupKindLabel = 6002;
constexpr int BrowseNotAllowed = 6003;
// Each tool has a found text and a not-found text next to each other: 6004/6005 and 6006/6007.
constexpr int BrowsePkFound = 6004;
constexpr int BrowseNoPk = 6005;
constexpr int BrowseLhaFound = 6006;
constexpr int BrowseNoLha = 6007;
constexpr int ToolNamePkware = 6008;
constexpr int ToolNameLha = 6009;

// Scheduling
constexpr int SageTaskName = 6200;

// Host machine and headless runs
constexpr int MachineError = 9000;
// The host-machine texts run from 9000 to 9003.
constexpr int NeedsDisplay = 9001;
constexpr int NoMainWindow = 9002;
constexpr int NoProgramFolder = 9003;

// Program runner
constexpr int ProgramCannotRun = 9100;
constexpr int DosToolMissing = 9101;
constexpr int CommandSyntaxError = 9102;

// Backup and restore on the host
constexpr int RestartAtNextStart = 9200;
// The restart texts are a pair, 9200 and 9201.
constexpr int RestartCommandFailed = 9201;

// Main window and headless runs
constexpr int NoBackupNamed = 9400;
constexpr int NoBackupDue = 9401;
constexpr int CountdownCancelled = 9402;

// Honest outcomes: start-up refusals, restore and backup results
constexpr int DriveFolderMissing = 9500;
// The outcome texts run from 9500 to 9515 without gaps.
constexpr int DriveNotAFolder = 9501;
constexpr int WindowsDriveUnmapped = 9502;
constexpr int ProgramFolderNotWritable = 9503;
constexpr int CopyDiffers = 9504;
constexpr int RenameEntryStays = 9505;
constexpr int RenameEntryNotWritten = 9506;
constexpr int RestoreIncomplete = 9507;
constexpr int NothingRestored = 9508;
constexpr int CustomPartNotMade = 9509;
constexpr int ZipSkipDiskFull = 9510;
constexpr int CustomArchiveNotWritten = 9511;
constexpr int RestoreDone = 9512;
constexpr int BackupMade = 9513;
constexpr int BackupFailed = 9514;
constexpr int RestoreFailed = 9515;

// Main window on the host
constexpr int AboutTitle = 9602;
// The about and help texts run from 9602 to 9610; no constant uses 9600 or 9601.
constexpr int AboutLicence = 9603;
constexpr int AboutProgramFolder = 9604;
constexpr int ManualMissing = 9605;
constexpr int ManualTitle = 9606;
constexpr int WhatsThisList = 9607;
constexpr int WhatsThisName = 9608;
constexpr int WhatsThisTabs = 9609;
constexpr int WhatsThisToolbar = 9610;

// Options dialog on the host
constexpr int MoveBackupsFailed = 9620;
constexpr int MoveBackupsKept = 9621;
constexpr int MoveBackupsStranded = 9622;
constexpr int BrowseNotOnMachine = 9623;
constexpr int OptionsNeedDisplay = 9625;
// What's This texts of the options frames, in the order of OptionsFrame.
constexpr int WhatsThisOptCompType = 9630;
// The sixteen frame texts run from 9630 to 9645 without gaps, so frame position n has text 9630 +
// n; for example, position 5 is WhatsThisOptPassword 9635.
constexpr int WhatsThisOptMaxBak = 9631;
constexpr int WhatsThisOptBakPath = 9632;
constexpr int WhatsThisOptMaxBakCust = 9633;
constexpr int WhatsThisOptCustRestore = 9634;
constexpr int WhatsThisOptPassword = 9635;
constexpr int WhatsThisOptCustBackup = 9636;
constexpr int WhatsThisOptSchedKind = 9637;
constexpr int WhatsThisOptBackupCustom = 9638;
constexpr int WhatsThisOptBackupSystem = 9639;
constexpr int WhatsThisOptRestoreCustom = 9640;
constexpr int WhatsThisOptRestoreSystem = 9641;
constexpr int WhatsThisOptAltPath = 9642;
constexpr int WhatsThisOptAddTo = 9643;
constexpr int WhatsThisOptViews = 9644;
constexpr int WhatsThisOptSplash = 9645;

// Scheduled backups on the host
constexpr int NoCrontabProgram = 9650;
// The scheduling texts run from 9650 to 9663 without gaps.
constexpr int CrontabUnreadable = 9651;
constexpr int CrontabNotSaved = 9652;
constexpr int ShortcutNotCreated = 9653;
constexpr int ShortcutNotDeleted = 9654;
constexpr int CrontabExitStatus = 9655;
constexpr int CrontabSignal = 9656;
constexpr int FolderNotSchedulable = 9657;
constexpr int StartTimeInvalid = 9658;
constexpr int SchedulingErrorTitle = 9659;
constexpr int CrontabNotStarted = 9660;
constexpr int WhatsThisRunAtStartUp = 9661;
constexpr int WhatsThisStartUpDelay = 9662;
constexpr int NoCronDaemon = 9663;

// Format dialog (host)
constexpr int FormatTitle = 9680;
// The format dialog texts run from 9680 to 9697 without gaps.
constexpr int FormatFolderIs = 9681;
constexpr int FormatImageIs = 9682;
constexpr int FormatType = 9683;
constexpr int FormatFull = 9684;
constexpr int FormatSystemOnly = 9685;
constexpr int FormatStart = 9686;
constexpr int FormatClose = 9687;
constexpr int FormatRunning = 9688;
constexpr int FormatCopying = 9689;
constexpr int FormatImageBlank = 9690;
constexpr int FormatComplete = 9691;
constexpr int FormatSystemCopied = 9692;
constexpr int FormatBootFilesMissing = 9693;
constexpr int FormatNotBootable = 9694;
constexpr int FormatFailed = 9695;
constexpr int FormatCopyFailed = 9696;
constexpr int FormatReady = 9697;

// Small windows
constexpr int SplashNotice = 9701;

// Group editor (host)
constexpr int DropNotOnMachine = 9800;
// Each hint is its editor pop-up entry plus 4081; for example, HintDeleteEntries 9810 pairs with
// PopDeleteEntries 5729.
constexpr int HintAddFolder = 9801;
constexpr int HintAddFolderSubdirs = 9802;
constexpr int HintRefreshFolder = 9803;
constexpr int HintAddSelected = 9804;
constexpr int HintSelectAllRows = 9805;
constexpr int HintSelectNoRows = 9806;
constexpr int HintAddWildcard = 9807;
constexpr int HintIncludeSubdirs = 9808;
constexpr int HintAddToRestoreList = 9809;
constexpr int HintDeleteEntries = 9810;

// Moving the backup files
constexpr int MoveNothingMovedTwo = 9831;
// This block holds 9831 to 9844, but the blocks below return to 9811. Numbers in this file are not
// in order, so a new number must be checked against the whole file, not just its neighbours.
constexpr int MoveDifferentFileThere = 9832;
constexpr int MoveWillMoveBack = 9833;
constexpr int MoveForeignFile = 9834;
constexpr int MoveReplaceIt = 9835;
constexpr int MoveTitle = 9836;
constexpr int MoveInterrupted = 9837;
constexpr int MoveFinished = 9838;
constexpr int MoveUndone = 9839;
constexpr int MoveNotInPlace = 9840;
constexpr int MoveTryAgain = 9841;
constexpr int MoveJournalUnreadable = 9842;
constexpr int MoveTwoFolders = 9843;
constexpr int MoveSettingsNotWritten = 9844;
// Archives, folders and settings the runs keep safe
constexpr int ArchivesNotInList = 9811;
// These sit between HintDeleteEntries 9810 and the move texts starting at 9831.
constexpr int SystemFolderMissing = 9812;
constexpr int SettingsValueUnreadable = 9813;
// Damaged input and what was recognised instead
constexpr int NumberOutOfRange = 9851;
// The damaged-input texts run from 9851 to 9859 without gaps.
constexpr int CatalogueRecovered = 9852;
constexpr int RegistryPairNotQueued = 9853;
constexpr int FormatUnknownData = 9854;
constexpr int FormatImageForeign = 9855;
constexpr int FormatForeignAsk = 9856;
constexpr int FormatForeignKept = 9857;
constexpr int ShortcutOfOtherFolder = 9858;
constexpr int ZipSkipLinkOutside = 9859;

// Crash filter
constexpr int CrashEnded = 9710;
// The crash texts 9710 and 9711 come after 9859 in the file but are lower in number.
constexpr int CrashLastRun = 9711;

// Format dialog refusals and rescue diskette (host)
constexpr int FormatNotRemovable = 9720;
// The format refusals run from 9720 to 9729 without gaps; RescueBackupFolderMissing 9730 continues
// the count.
constexpr int FormatUnknownDrive = 9721;
constexpr int FormatHostRoot = 9722;
constexpr int FormatHomeFolder = 9723;
constexpr int FormatProgramFolder = 9724;
constexpr int FormatSameAsDrive = 9725;
constexpr int FormatInsideDrive = 9726;
constexpr int FormatHoldsDrive = 9727;
constexpr int FormatNotAnImage = 9728;
constexpr int FormatImageSameAsDrive = 9729;
constexpr int RescueBackupFolderMissing = 9730;
constexpr int RescueBootFilesMissing = 9731;
constexpr int RestoreBatchNotWritten = 9732;

// Describing the machine again
constexpr int MenuActionMachine = 9740;
// The menu entry 9740 is directly followed by its hint 9741.
constexpr int HintMachine = 9741;
constexpr int DescribeAgainIntro = 9742;
constexpr int StartAgainFailed = 9743;

// The rescue diskette from the command line
constexpr int RescueRunNT = 9885;
// The command-line rescue texts run from 9885 to 9888.
constexpr int RescueRunMissing = 9886;
constexpr int RescueRunDone = 9887;
constexpr int RescueRunFailed = 9888;

// Installed program
constexpr int FirstStartHere = 9900;
// The first-start texts run from 9900 to 9917 without gaps, and the first-run lines continue from
// 9931 to 9936.
constexpr int CommandLineHelp = 9901;
constexpr int VersionLine = 9902;
constexpr int FirstRunTitle = 9903;
constexpr int FirstRunIntro = 9904;
constexpr int FirstRunSystemDrive = 9905;
constexpr int FirstRunWindowsFolder = 9906;
constexpr int FirstRunFloppyDrive = 9907;
constexpr int FirstRunBrowseSystem = 9908;
constexpr int FirstRunBrowseFloppy = 9909;
constexpr int FirstRunSave = 9910;
constexpr int FirstRunLater = 9911;
constexpr int FirstRunNoSystemFolder = 9912;
constexpr int FirstRunNoWindowsFolder = 9913;
constexpr int FirstRunNoFloppyFolder = 9914;
constexpr int FirstRunUnusableName = 9915;
constexpr int FirstRunNotWritten = 9916;
constexpr int FirstRunChooseFolder = 9917;

// The machine's own program folder, drives of the host only, help
constexpr int HostDrivePath = 9920;
constexpr int HostDriveTitle = 9921;
constexpr int HostDriveChoose = 9922;
constexpr int RescueNotComplete = 9923;
constexpr int RescueNotCompleteTitle = 9924;
constexpr int PathsMovedToMachine = 9925;
constexpr int PathsMovedTitle = 9926;
constexpr int PathsNotMoved = 9927;
constexpr int RemakeRescueDisk = 9928;
constexpr int MachineFolderNotMade = 9929;
constexpr int DosProgramNotCopied = 9930;
constexpr int FirstRunMachineFolder = 9931;
constexpr int FirstRunDriveYLine = 9932;
constexpr int FirstRunMachineFolderLine = 9933;
constexpr int FirstRunFloppyLine = 9934;
constexpr int FirstRunBadMachineFolder = 9935;
constexpr int FirstRunAgain = 9936;
// No constant is 9937; the manual text jumps from FirstRunAgain 9936 to 9938.
constexpr int NoBrowserForManual = 9938;
constexpr int FormatEraseFolder = 9951;
// The erase texts run from 9951 to 9954, with the title last.
constexpr int FormatEraseCount = 9952;
constexpr int FormatEraseAsk = 9953;
constexpr int FormatEraseTitle = 9954;
// Many entries added to the group editor's list at once.
constexpr int AddingToListCaption = 9981;
// Drives on disk images, on the first-start page.
constexpr int FirstRunBrowseDiskImage = 9982;
// The disk-image texts run from 9982 to 9988 without gaps, directly after AddingToListCaption
// 9981.
constexpr int FirstRunBrowseFloppyImage = 9983;
constexpr int FirstRunChooseImage = 9984;
constexpr int FirstRunDiskImageFilter = 9985;
constexpr int FirstRunFloppyImageFilter = 9986;
constexpr int FirstRunBadDiskImage = 9987;
constexpr int FirstRunDiskImageLine = 9988;

}  // namespace tess::sid
