// English forms of the fixed Chinese texts the views write into their markup,
// looked up by exact text after each render.
export const desktopStaticEnglish: Readonly<Record<string, string>> = {
  "点击“插入”后会自动回到刚才使用的应用并写入当前输入框；不会自动发送。无法写入时请使用“复制”。":
    "Click Insert to return to the app you were just using and write to its current text field. It never sends content automatically; use Copy if writing is unavailable.",
  "正在检查本机登录状态和同步游标…":
    "Checking the local sign-in state and sync cursors…",
  "桌面端账号":
    "Desktop account",
  "登录后在多台设备同步":
    "Sign in to sync across devices",
  "登录会在系统浏览器中完成。桌面 App 不把凭据放进网页存储；设备凭据交给 macOS Keychain，API 请求使用当前内存令牌。":
    "Sign-in happens in your system browser. The desktop app never puts credentials in web storage; device credentials go to the macOS Keychain, and API requests use the in-memory token.",
  "登录会在系统浏览器中完成。桌面 App 不把凭据放进网页存储；设备凭据交给系统安全凭据库，API 请求使用当前内存令牌。":
    "Sign-in happens in your system browser. The desktop app never puts credentials in web storage; device credentials go to the system credential store, and API requests use the in-memory token.",
  "等待浏览器登录…":
    "Waiting for browser sign-in…",
  "在浏览器中登录":
    "Sign in with browser",
  "请使用原生桌面版":
    "Use the native desktop app",
  "登录后会初始化本机 SQLite 缓存、同步 Personal Space，并在网络恢复时重放离线变更。":
    "After sign-in, the app sets up the local SQLite cache, syncs Personal, and replays offline changes when the network returns.",
  "绑定账号以同步和使用 Team":
    "Bind an account to sync and use Teams",
  "Team 协作需要账号":
    "Teams need an account",
  "Team 通过账号身份管理成员、权限、跨设备同步和操作记录。":
    "Teams use account identity to manage members, permissions, cross-device sync, and activity records.",
  "绑定账号后即可使用 Team":
    "Bind an account to use Teams",
  "你的游客内容仍保留在当前设备。绑定后可选择保留并同步内容，再创建或加入 Team、查看共享内容并与成员协作。":
    "Your guest content stays on this device. After binding, you can keep and sync it, then create or join a Team, view shared content, and collaborate with members.",
  "继续个人使用":
    "Continue personally",
  "先直接开始，也可登录后同步":
    "Start right away, or sign in to sync",
  "游客工作区只绑定当前设备；绑定账号后可跨设备同步、加入 Team。登录会在系统浏览器中完成，桌面 App 仅把会话令牌放在系统安全凭据库。":
    "The guest workspace is bound to this device only; bind an account to sync across devices and join Teams. Sign-in happens in your system browser, and the desktop app keeps only the session token in the system credential store.",
  "账号登录或绑定后会初始化本机 SQLite 缓存、同步 Personal Space，并在网络恢复时重放离线变更。":
    "After signing in or binding an account, the app sets up the local SQLite cache, syncs Personal, and replays offline changes when the network returns.",
  "保留当前内容":
    "Keep current content",
  "绑定账号":
    "Bind account",
  "创建新账号会原样保留当前游客内容。登录已有账号时，可选择合并或放弃当前游客内容。密码只用于本次 HTTPS 请求，不会保存到桌面 App。":
    "Creating a new account keeps your guest content as it is. When signing in to an existing account, you can merge or discard the guest content. Your password is used only for this HTTPS request and is never saved in the desktop app.",
  "操作":
    "Action",
  "创建并绑定新账号":
    "Create and bind a new account",
  "登录已有账号":
    "Sign in to an existing account",
  "显示名称（创建账号时必填）":
    "Display name (required for a new account)",
  "邮箱":
    "Email",
  "密码":
    "Password",
  "已有账号时如何处理游客内容":
    "Guest content when the account already exists",
  "合并到已有 Personal Space":
    "Merge into the existing Personal",
  "放弃当前游客内容":
    "Discard current guest content",
  "完成绑定":
    "Finish binding",
  "稍后再说":
    "Not now",
  "第一次使用":
    "First time here",
  "把常用的 AI 工作方法，变成随时可用的工具":
    "Turn the AI methods you use often into tools that are always at hand",
  "Lumeno 帮你保存、搜索和使用给 AI 的内容。先从一个小例子开始，不需要先学会 Prompt 或 Skill 术语。":
    "Lumeno helps you save, search, and use content for AI. Start with a small example; no need to learn Prompt or Skill terms first.",
  "创建第一条内容":
    "Create your first content",
  "先看示例":
    "See examples first",
  "跳过，进入首页":
    "Skip to Home",
  "使用步骤":
    "How it works",
  "保存":
    "Save",
  "把重复使用的 AI 内容保存下来，写一次即可反复使用。":
    "Save the AI content you reuse: write it once, use it again and again.",
  "找到":
    "Find",
  "按名称或用途搜索你的内容，最近使用的项目会排在前面。":
    "Search your content by name or purpose; recently used items come first.",
  "使用":
    "Use",
  "需要时填写变量，然后复制到目标应用；不会自动发送内容。":
    "Fill in variables when needed, then copy to the target app; nothing is sent automatically.",
  "先不用区分复杂术语":
    "No jargon needed yet",
  "这里的内容都可以复制给 AI。“普通指令”适合一次具体任务；“工作方法”适合多步骤流程或检查清单。Copy 是复制，Insert 是插入当前输入框。":
    "Everything here can be copied to an AI. A “Prompt” suits one specific task; a “Content-only Skill” suits a multi-step process or checklist. Copy puts it on the clipboard; Insert writes it into the current text field.",
  "引导只在第一次显示，也可以从“帮助”中重新查看":
    "This guide appears only the first time; reopen it any time from Help",
  "个人工作台":
    "Personal workspace",
  "从一条 AI 内容开始":
    "Start with one piece of AI content",
  "保存给 AI 的指令和工作方法，需要时快速找到并使用。":
    "Save instructions and methods for AI, then find and use them quickly when needed.",
  "＋ 新建内容":
    "＋ New content",
  "快速调用":
    "Quick access",
  "不必离开当前工作":
    "Stay in your current flow",
  "打开快捷搜索，找到内容后再选择打开、复制或插入。":
    "Open quick search, find content, then choose to open, copy, or insert it.",
  "模板目录":
    "Template Catalog",
  "打开快捷搜索":
    "Open Quick Search",
  "还没有自己的内容":
    "No content of your own yet",
  "先创建一条内容，或者先查看示例，了解如何记录和管理给 AI 的指令。":
    "Create your first content, or look at the examples to see how to record and manage instructions for AI.",
  "查看示例":
    "View examples",
  "最近使用":
    "Recently used",
  "查看全部 →":
    "View all →",
  "收藏":
    "Favorites",
  "打开快捷搜索 →":
    "Open Quick Search →",
  "暂无说明":
    "No description",
  "服务端已发布":
    "Published on server",
  "内容预览":
    "Content preview",
  "复制到本机并使用":
    "Copy to this device and use",
  "复制正文":
    "Copy body",
  "来源与版本":
    "Source and version",
  "无外部来源链接":
    "No external source link",
  "暂无服务端模板":
    "No server templates yet",
  "启动 API 后点击“重新同步”。":
    "Start the API, then click “Sync again”.",
  "服务端目录":
    "Server catalog",
  "选择一条内容模板":
    "Choose a content template",
  "目录由服务端更新和审核，桌面端只缓存已发布版本。复制到本机后，你可以继续修改。":
    "The server updates and reviews the catalog; the desktop app caches published versions only. After copying one to this device, you can keep editing it.",
  "同步中…":
    "Syncing…",
  "重新同步":
    "Sync again",
  "没有缓存的模板":
    "No cached templates",
  "点击“重新同步”读取服务端目录。":
    "Click “Sync again” to load the server catalog.",
  "私有协作":
    "Private collaboration",
  "团队共享与发布":
    "Team sharing and publishing",
  "Personal 保持离线优先；Team 让所有活跃成员在线协作并立即同步共享内容。":
    "Personal stays offline-first; Teams let every active member collaborate online and sync shared content instantly.",
  "刷新 Team":
    "Refresh Teams",
  "← 返回首页":
    "← Back to Home",
  "我的 Team":
    "My Teams",
  "尚未加入 Team":
    "Not in a Team yet",
  "创建一个 Team，或粘贴邀请 token 加入已有团队。":
    "Create a Team, or paste an invitation token to join an existing one.",
  "选择一个 Team 开始协作":
    "Choose a Team to start collaborating",
  "创建团队或用邀请 token 加入后，活跃成员即可直接发布并同步共享内容。":
    "After you create a Team or join one with an invitation token, active members can publish and sync shared content directly.",
  "创建 Team":
    "Create Team",
  "创建后你是 Owner，可邀请成员共同发布共享内容。":
    "You become the Owner and can invite members to publish shared content together.",
  "Team 名称":
    "Team name",
  "例如：内容运营组":
    "For example: Content operations",
  "加入 Team":
    "Join Team",
  "向 Owner 获取邀请 token，粘贴后即可加入。":
    "Ask the Owner for an invitation token, then paste it to join.",
  "邀请 token":
    "Invitation token",
  "粘贴邀请 token":
    "Paste invitation token",
  "创建或加入另一个 Team":
    "Create or join another Team",
  "Team 暂不可用":
    "Teams are unavailable",
  "还没有可用的 Team 内容":
    "No Team content available yet",
  "任一活跃成员均可新建并立即发布内容。":
    "Any active member can create and publish content immediately.",
  "返回 Team":
    "Back to Team",
  "还没有最近使用的内容":
    "Nothing used recently yet",
  "创建一条内容，或者先查看示例。":
    "Create content, or look at the examples first.",
  "新建内容":
    "New content",
  "搜索结果":
    "Search results",
  "个人内容":
    "Personal content",
  "没有找到 Team 内容":
    "No Team content found",
  "Team 会显示已发布内容；可返回 Team 新建并立即发布。":
    "The Team shows published content; go back to the Team to create and publish right away.",
  "没有找到匹配内容":
    "No matching content",
  "试试换一个关键词，或创建一条新的内容。":
    "Try another keyword, or create new content.",
  "快捷调用":
    "Quick launch",
  "搜索并使用你的内容":
    "Search and use your content",
  "Team 内容每次使用前会在线校验权限。":
    "Team content is checked online for permission before every use.",
  "选择内容后，可以打开并填写、复制，或在支持的场景中插入。":
    "After choosing content, you can open and fill it, copy it, or insert it where supported.",
  "← 返回团队":
    "← Back to Team",
  "选择":
    "Select",
  "打开":
    "Open",
  "复制":
    "Copy",
  "返回首页":
    "Back to Home",
  "可复制示例":
    "Copyable example",
  "需要填写":
    "Fill in",
  "项":
    "fields",
  "更新于":
    "Updated",
  "打开并填写":
    "Open and fill",
  "打开内容":
    "Open content",
  "插入":
    "Insert",
  "不会自动读取整页，也不会自动发送。当前开发版的系统级插入尚未连接，必要时请使用“复制”。":
    "It never reads the whole page and never sends automatically. System-wide insertion is not connected in this development build; use “Copy” when needed.",
  "选择一条内容开始":
    "Choose content to start",
  "左侧会显示最近使用的内容。选择后可以查看说明、填写变量或复制。":
    "Recently used content appears on the left. Choose one to read its notes, fill variables, or copy it.",
  "变量":
    "Variables",
  "使用说明":
    "Instructions",
  "填写内容":
    "Fill in content",
  "只在本次使用中保留，不会自动保存变量值。":
    "Kept for this use only; variable values are never saved automatically.",
  "填写并复制":
    "Fill and copy",
  "复制原文":
    "Copy original",
  "可以直接使用":
    "Ready to use",
  "这个内容不需要额外填写。":
    "This content needs nothing else filled in.",
  "复制内容":
    "Copy content",
  "安全提示：不会自动发送内容。系统级插入未连接时，请复制后手动粘贴。":
    "Safety note: content is never sent automatically. When system-wide insertion is not connected, copy it and paste it yourself.",
  "草稿已暂存于本机，切换页面后仍会保留。":
    "Draft kept on this device; it stays when you switch pages.",
  "输入内容后会自动暂存到本机。":
    "What you type is kept on this device automatically.",
  "保存到本机":
    "Save locally",
  "写一条 Prompt":
    "Write a Prompt",
  "只需写下想让 AI 完成的事，名称、说明、变量和用途会自动整理。":
    "Just write what you want the AI to do; the name, description, variables, and purpose are organized automatically.",
  "Prompt 内容":
    "Prompt content",
  "直接写给 AI 的指令即可；使用双大括号定义需要填写的变量，例如":
    "Write the instruction for the AI directly; define variables to fill in with double braces, for example",
  "调整信息（可选）":
    "Adjust details (optional)",
  "名称":
    "Name",
  "自动生成，可修改":
    "Generated automatically; editable",
  "一句话说明":
    "One-line description",
  "自动总结，可修改":
    "Summarized automatically; editable",
  "用途":
    "Purpose",
  "自动判断，可修改":
    "Detected automatically; editable",
  "↻ 从 Prompt 重新整理":
    "↻ Reorganize from Prompt",
  "保存 Prompt":
    "Save Prompt",
  "把重复的 AI 内容保存下来，之后用搜索快速找到。":
    "Save the AI content you repeat, then find it quickly with search.",
  "示例":
    "Example",
  "可以搜索":
    "You can search",
  "名称、说明、用途和标签":
    "Names, descriptions, purposes, and tags",
  "安全边界":
    "Safety boundaries",
  "不会读取整页，不会自动发送，不会覆盖你的新剪贴板内容。":
    "It never reads the whole page, never sends automatically, and never overwrites what you copy next.",
  "统一服务端":
    "One service",
  "已连接 Lumeno 服务":
    "Connected to the Lumeno service",
  "所有客户端固定连接同一个服务端，安装后无需在每台 Mac 单独填写地址。当前测试地址使用 HTTP，正式环境切换为 HTTPS 后客户端会随版本更新。":
    "Every client connects to the same fixed service, so no Mac needs the address entered after installation. The current test address uses HTTP; when production moves to HTTPS, clients follow with an update.",
  "打开模板目录":
    "Open Template Catalog",
  "动作怎么选？":
    "Which action to choose?",
  "查看完整内容并填写变量。":
    "See the full content and fill in variables.",
  "把内容放进剪贴板，回到目标应用手动粘贴。":
    "Put the content on the clipboard, then paste it in the target app yourself.",
  "将内容写入当前输入框；正式系统插入能力需要签名发布版。":
    "Write the content into the current text field; full system insertion needs a signed release build.",
  "重新查看新手引导":
    "Show the onboarding guide again",
  "当前开发版优先使用本机保存与复制功能。":
    "This development build favors saving locally and copying.",
};
