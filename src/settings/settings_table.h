#pragma once
// The one table of every setting, in the order the configuration file writes them.
// Each row: group, key (as config.ini spells it), field name, value type, format id
// (for per-format keys, else ""), default. A default that begins with "@" is computed
// by ResetSettings (see settings.cpp). Adding a setting means adding one row here.
//
// Value types and their storage:
//   Switch, Code8, Byte        -> int8_t   (written to config.ini as a signed byte)
//   Code32, Integer, DateTime  -> int32_t
//   Real                       -> float
//   Text, Colour, ColourList, FontList -> std::string

// clang-format off
#define QUARLIN_SETTINGS(X)                                                                        \
  X(General,    "CFG",                        cfg,                     Integer,    "",     "19")        \
  X(General,    "Language",                   language,                Text,       "",     "en")        \
  X(General,    "Update Range",               updateRange,             Integer,    "",     "@update-range") \
  X(General,    "Update Date",                updateDate,              DateTime,   "",     "@now")      \
  X(General,    "Save Window Position",       saveWindowPosition,      Byte,       "",     "1")         \
  X(Window,     "IsMaximized",                isMaximized,             Byte,       "",     "0")         \
  X(Window,     "Width",                      windowWidth,             Integer,    "",     "510")       \
  X(Window,     "Height",                     windowHeight,            Integer,    "",     "260")       \
  X(Window,     "X",                          windowX,                 Integer,    "",     "@centre-x") \
  X(Window,     "Y",                          windowY,                 Integer,    "",     "@centre-y") \
  X(Window,     "Preview Width",              previewWidth,            Integer,    "",     "640")       \
  X(Window,     "Preview Height",             previewHeight,           Integer,    "",     "520")       \
  X(Interface,  "UI Theme",                   uiTheme,                 Text,       "",     "handdrawn") \
  X(Interface,  "UI Size",                    uiSize,                  Integer,    "",     "2")         \
  X(Input,      "Format",                     inputFormat,             Text,       "",     "@input-format") \
  X(Input,      "DDS Load As",                ddsLoadAs,               Code32,     "dds",  "0")         \
  X(Input,      "GIF Frame Loading",          gifFrameLoading,         Code32,     "gif",  "0")         \
  X(Input,      "ICO Frame Loading",          icoFrameLoading,         Code32,     "ico",  "0")         \
  X(Input,      "PSD Color Mode",             psdColorMode,            Code32,     "psd",  "0")         \
  X(Input,      "RAW Load As",                rawLoadAs,               Code32,     "raw",  "0")         \
  X(Input,      "RAW Header Size",            rawHeaderSize,           Integer,    "raw",  "0")         \
  X(Input,      "RAW Image Width",            rawImageWidth,           Integer,    "raw",  "0")         \
  X(Input,      "RAW Image Height",           rawImageHeight,          Integer,    "raw",  "0")         \
  X(Input,      "RAW Tone Mapping",           rawToneMapping,          Code32,     "raw",  "2")         \
  X(Input,      "TIFF Frame Loading",         tiffFrameLoading,        Code32,     "tiff", "0")         \
  X(Output,     "Format",                     outputFormat,            Text,       "",     "@output-format") \
  X(Output,     "BMP BPP",                    bmpBpp,                  Integer,    "bmp",  "0")         \
  X(Output,     "BMP Compression",            bmpCompression,          Code32,     "bmp",  "0")         \
  X(Output,     "BMP Color Table",            bmpColorTable,           Code32,     "bmp",  "0")         \
  X(Output,     "DDS BPP",                    ddsBpp,                  Integer,    "dds",  "0")         \
  X(Output,     "EXR BPP",                    exrBpp,                  Integer,    "exr",  "0")         \
  X(Output,     "EXR Compression",            exrCompression,          Code32,     "exr",  "0")         \
  X(Output,     "GIF BPP",                    gifBpp,                  Integer,    "gif",  "0")         \
  X(Output,     "HDR BPP",                    hdrBpp,                  Integer,    "hdr",  "0")         \
  X(Output,     "ICO BPP",                    icoBpp,                  Integer,    "ico",  "0")         \
  X(Output,     "J2K BPP",                    j2kBpp,                  Integer,    "j2k",  "0")         \
  X(Output,     "JNG BPP",                    jngBpp,                  Integer,    "jng",  "0")         \
  X(Output,     "JP2 BPP",                    jp2Bpp,                  Integer,    "jp2",  "0")         \
  X(Output,     "JPG BPP",                    jpgBpp,                  Integer,    "jpg",  "0")         \
  X(Output,     "JPG Quality",                jpgQuality,              Integer,    "jpg",  "95")        \
  X(Output,     "JPG Chroma",                 jpgChroma,               Code32,     "jpg",  "0")         \
  X(Output,     "JPG Save As",                jpgSaveAs,               Code32,     "jpg",  "0")         \
  X(Output,     "ICC Handling",               iccHandling,             Code32,     "",     "0")         \
  X(Output,     "Metadata",                   metadata,                Code32,     "",     "0")         \
  X(Output,     "JXR BPP",                    jxrBpp,                  Integer,    "jxr",  "0")         \
  X(Output,     "PBM BPP",                    pbmBpp,                  Integer,    "pbm",  "0")         \
  X(Output,     "PCX BPP",                    pcxBpp,                  Integer,    "pcx",  "0")         \
  X(Output,     "PFM BPP",                    pfmBpp,                  Integer,    "pfm",  "0")         \
  X(Output,     "PGM BPP",                    pgmBpp,                  Integer,    "pgm",  "0")         \
  X(Output,     "PNG BPP",                    pngBpp,                  Integer,    "png",  "0")         \
  X(Output,     "PNG Compression",            pngCompression,          Code32,     "png",  "0")         \
  X(Output,     "PNG Interlaced",             pngInterlaced,           Switch,     "png",  "0")         \
  X(Output,     "PPM BPP",                    ppmBpp,                  Integer,    "ppm",  "0")         \
  X(Output,     "PSD BPP",                    psdBpp,                  Integer,    "psd",  "0")         \
  X(Output,     "TGA BPP",                    tgaBpp,                  Integer,    "tga",  "0")         \
  X(Output,     "TGA Compression",            tgaCompression,          Code32,     "tga",  "0")         \
  X(Output,     "TIFF BPP",                   tiffBpp,                 Integer,    "tiff", "0")         \
  X(Output,     "TIFF Compression",           tiffCompression,         Code32,     "tiff", "0")         \
  X(Output,     "TIFF Color Mode",            tiffColorMode,           Code32,     "tiff", "0")         \
  X(Output,     "WBMP BPP",                   wbmpBpp,                 Integer,    "wbmp", "0")         \
  X(Output,     "WEBP BPP",                   webpBpp,                 Integer,    "webp", "0")         \
  X(Output,     "WEBP Quality",               webpQuality,             Integer,    "webp", "100")       \
  X(Output,     "XPM BPP",                    xpmBpp,                  Integer,    "xpm",  "0")         \
  X(Transform,  "Do Image Rotation",          doImageRotation,         Switch,     "",     "0")         \
  X(Transform,  "Image Rotation Type",        imageRotationType,       Code8,      "",     "0")         \
  X(Transform,  "Image Rotation",             imageRotation,           Integer,    "",     "0")         \
  X(Transform,  "Image Rotation Back Color",  imageRotationBackColor,  Colour,     "",     "000000")    \
  X(Transform,  "Do Image Resize",            doImageResize,           Switch,     "",     "0")         \
  X(Transform,  "Image Width",                imageWidth,              Integer,    "",     "0")         \
  X(Transform,  "Image Width Unit",           imageWidthUnit,          Code8,      "",     "0")         \
  X(Transform,  "Image Height",               imageHeight,             Integer,    "",     "0")         \
  X(Transform,  "Image Height Unit",          imageHeightUnit,         Code8,      "",     "0")         \
  X(Transform,  "Keep Aspect Ratio",          keepAspectRatio,         Switch,     "",     "@keep-aspect") \
  X(Transform,  "Image Resize Type",          imageResizeType,         Code8,      "",     "0")         \
  X(Transform,  "Image Resize Algorithm",     imageResizeAlgorithm,    Code8,      "",     "3")         \
  X(Transform,  "Do Image Flip Horizontal",   doImageFlipHorizontal,   Switch,     "",     "0")         \
  X(Transform,  "Do Image Flip Vertical",     doImageFlipVertical,     Switch,     "",     "0")         \
  X(Adjustment, "Do Image Color Correction",  doImageColorCorrection,  Switch,     "",     "0")         \
  X(Adjustment, "Image Brightness",           imageBrightness,         Integer,    "",     "0")         \
  X(Adjustment, "Image Contrast",             imageContrast,           Integer,    "",     "0")         \
  X(Adjustment, "Image Gamma",                imageGamma,              Real,       "",     "1.0")       \
  X(Adjustment, "Image Invert",               imageInvert,             Switch,     "",     "0")         \
  X(Adjustment, "Do Image Greyscale",         doImageGreyscale,        Switch,     "",     "0")         \
  X(Adjustment, "Do Image Threshold",         doImageThreshold,        Switch,     "",     "0")         \
  X(Adjustment, "Image Threshold",            imageThreshold,          Integer,    "",     "0")         \
  X(Adjustment, "Do Image Dither",            doImageDither,           Switch,     "",     "0")         \
  X(Adjustment, "Image Dither Algorithm",     imageDitherAlgorithm,    Code8,      "",     "0")         \
  X(Frame,      "Do Frame",                   doFrame,                 Code8,      "",     "0")         \
  X(Frame,      "Solid Left",                 solidLeft,               Integer,    "",     "0")         \
  X(Frame,      "Solid Right",                solidRight,              Integer,    "",     "0")         \
  X(Frame,      "Solid Top",                  solidTop,                Integer,    "",     "0")         \
  X(Frame,      "Solid Bottom",               solidBottom,             Integer,    "",     "0")         \
  X(Frame,      "Solid Left Color",           solidLeftColor,          Colour,     "",     "000000")    \
  X(Frame,      "Solid Right Color",          solidRightColor,         Colour,     "",     "000000")    \
  X(Frame,      "Solid Top Color",            solidTopColor,           Colour,     "",     "000000")    \
  X(Frame,      "Solid Bottom Color",         solidBottomColor,        Colour,     "",     "000000")    \
  X(Frame,      "Solid Opacity",              solidOpacity,            Integer,    "",     "255")       \
  X(Watermark,  "Do Watermark",               doWatermark,             Code8,      "",     "0")         \
  X(Watermark,  "Text",                       text,                    Text,       "",     "@legal-notice") \
  X(Watermark,  "Fonts",                      fonts,                   FontList,   "",     "Arial,Tahoma,Verdana") \
  X(Watermark,  "Font",                       font,                    Text,       "",     "Arial")     \
  X(Watermark,  "Font Size",                  fontSize,                Integer,    "",     "14")        \
  X(Watermark,  "Font Leading",               fontLeading,             Integer,    "",     "0")         \
  X(Watermark,  "Font Colors",                fontColors,              ColourList, "",     "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF") \
  X(Watermark,  "Font Color",                 fontColor,               Colour,     "",     "FFFFFF")    \
  X(Watermark,  "Font Style",                 fontStyle,               Code8,      "",     "0")         \
  X(Watermark,  "Font Effect",                fontEffect,              Code8,      "",     "0")         \
  X(Watermark,  "Text Antialiasing",          textAntialiasing,        Switch,     "",     "0")         \
  X(Watermark,  "Text Alignment",             textAlignment,           Code8,      "",     "0")         \
  X(Watermark,  "Text Padding",               textPadding,             Integer,    "",     "0")         \
  X(Watermark,  "Text Opacity",               textOpacity,             Integer,    "",     "255")       \
  X(Watermark,  "Back Colors",                backColors,              ColourList, "",     "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF") \
  X(Watermark,  "Back Color",                 backColor,               Colour,     "",     "000000")    \
  X(Watermark,  "Back Opacity",               backOpacity,             Integer,    "",     "1")         \
  X(Watermark,  "Text Boundary",              textBoundary,            Code8,      "",     "0")         \
  X(Watermark,  "Text Position",              textPosition,            Code8,      "",     "8")         \
  X(Watermark,  "Text X Offset",              textXOffset,             Integer,    "",     "10")        \
  X(Watermark,  "Text Y Offset",              textYOffset,             Integer,    "",     "10")        \
  X(Watermark,  "Text Rotation",              textRotation,            Integer,    "",     "0")         \
  X(Watermark,  "Text Size",                  textSize,                Code8,      "",     "0")         \
  X(Watermark,  "Text Scale",                 textScale,               Integer,    "",     "10")        \
  X(Watermark,  "Image",                      image,                   Text,       "",     "")          \
  X(Watermark,  "Image Greyscale",            imageGreyscale,          Switch,     "",     "0")         \
  X(Watermark,  "Image Opacity",              imageOpacity,            Integer,    "",     "255")       \
  X(Watermark,  "Image Boundary",             imageBoundary,           Code8,      "",     "0")         \
  X(Watermark,  "Image Position",             imagePosition,           Code8,      "",     "8")         \
  X(Watermark,  "Image X Offset",             imageXOffset,            Integer,    "",     "10")        \
  X(Watermark,  "Image Y Offset",             imageYOffset,            Integer,    "",     "10")        \
  X(Watermark,  "Image Rotation",             watermarkImageRotation,  Integer,    "",     "0")         \
  X(Watermark,  "Image Size",                 imageSize,               Code8,      "",     "0")         \
  X(Watermark,  "Image Scale",                imageScale,              Integer,    "",     "10")        \
  X(Advanced,   "Filename Mask",              filenameMask,            Text,       "",     "%filename%.%ext%") \
  X(Advanced,   "File Timestamp",             fileTimestamp,           Code8,      "",     "0")         \
  X(Advanced,   "Custom Timestamp",           customTimestamp,         DateTime,   "",     "@now")      \
  X(Advanced,   "Out Folders History",        outFoldersHistory,       Byte,       "",     "1")         \
  X(Advanced,   "Out Folders Number",         outFoldersNumber,        Byte,       "",     "5")         \
  X(Advanced,   "Keep Subfolders",            keepSubfolders,          Switch,     "",     "1")         \
  X(Advanced,   "Parallel Jobs",              parallelJobs,            Integer,    "",     "0")         \
  X(Advanced,   "Max Page Memory",            maxPageMemory,           Integer,    "",     "1024")      \
  X(File,       "Recent Out Folders",         recentOutFolders,        Text,       "",     "")          \
  X(File,       "Recent Files",               recentFiles,             Text,       "",     "")          \
  X(Privacy,    "Clean Recent Files",         cleanRecentFiles,        Byte,       "",     "0")
// clang-format on
