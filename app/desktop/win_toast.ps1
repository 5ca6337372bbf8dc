# Registers the application identity, the "veyra" URL protocol and (in setup mode) the Start-menu
# shortcut of the current user, or shows one silent toast. Every text comes from the environment.
$ErrorActionPreference = 'Stop'

function Write-Log([string]$message) {
    try {
        # Outside texts (the launch link) must not break the line or forge another.
        $escaped = [regex]::Replace($message, '[\x00-\x1f\x7f-\x9f\u2028\u2029]',
            { param($match) '\u{0:x4}' -f [int][char]$match.Value })
        $line = (Get-Date -Format 'yyyy-MM-dd HH:mm:ss') + ' ' + $escaped
        $path = Join-Path $env:TEMP 'veyra_toast.log'
        [System.IO.File]::AppendAllText($path, $line + "`r`n", [System.Text.Encoding]::UTF8)
    } catch {
    }
}

function ConvertTo-XmlText([string]$text) {
    return [System.Security.SecurityElement]::Escape($text)
}

try {
    $aumid = [string]$env:VEYRA_AUMID
    $exe = [string]$env:VEYRA_EXE
    $mode = [string]$env:VEYRA_MODE
    Write-Log ('START mode=' + $mode + ' pid=' + $PID + ' exe=' + $exe)

    $classes = 'HKCU:\SOFTWARE\Classes'
    $appKey = Join-Path $classes ('AppUserModelId\' + $aumid)
    New-Item -Path $appKey -Force | Out-Null
    Set-ItemProperty -LiteralPath $appKey -Name 'DisplayName' -Value 'Veyra'

    $protocolKey = Join-Path $classes 'veyra'
    New-Item -Path $protocolKey -Force | Out-Null
    Set-ItemProperty -LiteralPath $protocolKey -Name '(default)' -Value 'URL:Veyra Protocol'
    Set-ItemProperty -LiteralPath $protocolKey -Name 'URL Protocol' -Value ''

    $commandKey = Join-Path $protocolKey 'shell\open\command'
    New-Item -Path $commandKey -Force | Out-Null
    Set-ItemProperty -LiteralPath $commandKey -Name '(default)' -Value ('"' + $exe + '" --deeplink "%1"')

    if ($mode -eq 'setup') {
        $lnk = Join-Path $env:APPDATA 'Microsoft\Windows\Start Menu\Programs\Veyra.lnk'
        $shell = New-Object -ComObject WScript.Shell
        $shortcut = $shell.CreateShortcut($lnk)
        $shortcut.TargetPath = $exe
        $shortcut.WorkingDirectory = Split-Path -Parent $exe
        $shortcut.IconLocation = $exe + ',0'
        $shortcut.Description = 'Veyra'
        $shortcut.Save()

        Add-Type -TypeDefinition @'
using System;
using System.Runtime.InteropServices;

public static class VeyraAumid
{
    [StructLayout(LayoutKind.Sequential, Pack = 4)]
    public struct PropertyKey
    {
        public Guid fmtid;
        public uint pid;
    }

    [StructLayout(LayoutKind.Explicit)]
    public struct PropVariant
    {
        [FieldOffset(0)] public ushort vt;
        [FieldOffset(8)] public IntPtr pointer;
        [FieldOffset(8)] public long padding;
    }

    [ComImport, Guid("886d8eeb-8cf2-4446-8d02-cdba1dbdcf99"),
     InterfaceType(ComInterfaceType.InterfaceIsIUnknown)]
    public interface IPropertyStore
    {
        void GetCount(out uint count);
        void GetAt(uint index, out PropertyKey key);
        void GetValue(ref PropertyKey key, out PropVariant value);
        void SetValue(ref PropertyKey key, ref PropVariant value);
        void Commit();
    }

    [DllImport("shell32.dll", CharSet = CharSet.Unicode, PreserveSig = false)]
    static extern void SHGetPropertyStoreFromParsingName(string path, IntPtr bindContext,
        int flags, ref Guid interfaceId, [MarshalAs(UnmanagedType.Interface)] out IPropertyStore store);

    public static void Set(string lnk, string aumid)
    {
        Guid interfaceId = new Guid("886d8eeb-8cf2-4446-8d02-cdba1dbdcf99");
        IPropertyStore store;
        SHGetPropertyStoreFromParsingName(lnk, IntPtr.Zero, 2, ref interfaceId, out store);
        PropertyKey key = new PropertyKey();
        key.fmtid = new Guid("9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3");
        key.pid = 5;
        PropVariant value = new PropVariant();
        value.vt = 31;
        value.pointer = Marshal.StringToCoTaskMemUni(aumid);
        try {
            store.SetValue(ref key, ref value);
            store.Commit();
        } finally {
            Marshal.FreeCoTaskMem(value.pointer);
            Marshal.ReleaseComObject(store);
        }
    }
}
'@
        [VeyraAumid]::Set($lnk, $aumid)
        Write-Log ('SETUP-OK lnk=' + $lnk + ' aumid=' + $aumid)
        exit 0
    }

    [Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, ContentType = WindowsRuntime] | Out-Null
    [Windows.Data.Xml.Dom.XmlDocument, Windows.Data.Xml.Dom.XmlDocument, ContentType = WindowsRuntime] | Out-Null

    $launch = [string]$env:VEYRA_LAUNCH
    $title = ConvertTo-XmlText ([string]$env:VEYRA_TITLE)
    $body = ConvertTo-XmlText ([string]$env:VEYRA_BODY)
    $launchAttribute = ConvertTo-XmlText $launch

    $xml = '<toast activationType="protocol" launch="' + $launchAttribute + '">' +
        '<visual><binding template="ToastGeneric">' +
        '<text>' + $title + '</text><text>' + $body + '</text>' +
        '</binding></visual><audio silent="true"/></toast>'

    $document = New-Object Windows.Data.Xml.Dom.XmlDocument
    $document.LoadXml($xml)
    $toast = New-Object Windows.UI.Notifications.ToastNotification $document
    [Windows.UI.Notifications.ToastNotificationManager]::CreateToastNotifier($aumid).Show($toast)
    Write-Log ('SHOW-OK launch=' + $launch)
    exit 0
} catch {
    Write-Log ('ERROR ' + $_.Exception.Message)
    [Console]::Error.WriteLine($_.Exception.Message)
    exit 1
}
