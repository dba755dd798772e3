<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Assessment</name>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>阈值 %1 dB</source>
        <translation>Threshold %1 dB</translation>
    </message>
    <message>
        <source>声级 (dB)，橙色：事件</source>
        <translation>Level (dB), orange: events</translation>
    </message>
    <message>
        <source>噪声评估报告</source>
        <translation>Noise assessment report</translation>
    </message>
    <message>
        <source>整个记录的声级</source>
        <translation>Levels of the whole recording</translation>
    </message>
    <message>
        <source>每秒一次的 FAST/SLOW 读数不是峰值测量：本报告不对峰值声压级及其限值作任何结论。</source>
        <translation>A FAST/SLOW reading once a second is no peak measurement: this report draws no conclusion on peak sound pressure levels or their limits.</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>项目</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>内容</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>End</translation>
    </message>
    <message>
        <source>时长</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>样本数</source>
        <translation>Samples</translation>
    </message>
    <message>
        <source>A 计权样本</source>
        <translation>A-weighted samples</translation>
    </message>
    <message>
        <source>C 计权样本（不计入暴露）</source>
        <translation>C-weighted (not in exposure)</translation>
    </message>
    <message>
        <source>声级（全部样本）</source>
        <translation>Levels (all samples)</translation>
    </message>
    <message>
        <source>指标</source>
        <translation>Measure</translation>
    </message>
    <message>
        <source>数值 (dB)</source>
        <translation>Value (dB)</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>超过暴露限值 87</source>
        <translation>Exposure limit 87 exceeded</translation>
    </message>
    <message>
        <source>达到上行动值 85</source>
        <translation>Upper action value 85 reached</translation>
    </message>
    <message>
        <source>达到下行动值 80</source>
        <translation>Lower action value 80 reached</translation>
    </message>
    <message>
        <source>低于行动值</source>
        <translation>Below the action values</translation>
    </message>
    <message>
        <source>超过 PEL (100 %)</source>
        <translation>Above PEL (100 %)</translation>
    </message>
    <message>
        <source>达到行动水平 (50 %)</source>
        <translation>Action level reached (50 %)</translation>
    </message>
    <message>
        <source>低于行动水平</source>
        <translation>Below action level</translation>
    </message>
    <message>
        <source>超过 REL (100 %)</source>
        <translation>Above REL (100 %)</translation>
    </message>
    <message>
        <source>未超过 REL</source>
        <translation>Within REL</translation>
    </message>
    <message>
        <source>暴露（仅 A 计权样本）</source>
        <translation>Exposure (A-weighted samples only)</translation>
    </message>
    <message>
        <source>限值</source>
        <translation>Limits</translation>
    </message>
    <message>
        <source>评价</source>
        <translation>Assessment</translation>
    </message>
    <message>
        <source>行动值 80 / 85 dB(A)，限值 87 dB(A) (2003/10/EC)</source>
        <translation>Action 80 / 85 dB(A), limit 87 dB(A) (2003/10/EC)</translation>
    </message>
    <message>
        <source>剂量与 TWA（仅 A 计权样本）</source>
        <translation>Dose and TWA (A-weighted samples only)</translation>
    </message>
    <message>
        <source>规则</source>
        <translation>Rule</translation>
    </message>
    <message>
        <source>准则 / 交换率 / 阈值</source>
        <translation>Criterion / rate / threshold</translation>
    </message>
    <message>
        <source>剂量 (%)</source>
        <translation>Dose (%)</translation>
    </message>
    <message>
        <source>TWA (dB)</source>
        <translation>TWA (dB)</translation>
    </message>
    <message>
        <source>行动水平 50 %，PEL 100 %</source>
        <translation>Action 50 %, PEL 100 %</translation>
    </message>
    <message>
        <source>OSHA 听力保护</source>
        <translation>OSHA hearing conservation</translation>
    </message>
    <message>
        <source>时段（各天合并）</source>
        <translation>Periods (all days together)</translation>
    </message>
    <message>
        <source>时段</source>
        <translation>Period</translation>
    </message>
    <message>
        <source>昼 / 晚 +5 / 夜 +10 (2002/49/EC)</source>
        <translation>Evening +5, night +10, 2002/49/EC</translation>
    </message>
    <message>
        <source>昼 07–22 / 夜 22–07 +10</source>
        <translation>Day 07–22 / night 22–07 +10</translation>
    </message>
    <message>
        <source>秒数</source>
        <translation>Seconds</translation>
    </message>
    <message>
        <source>每小时</source>
        <translation>Hourly</translation>
    </message>
    <message>
        <source>事件（≥ %1 dB，至少 %2 秒）</source>
        <translation>Events (≥ %1 dB, at least %2 s)</translation>
    </message>
    <message>
        <source>报警：当前声级 %1 dB ≥ 阈值 %2 dB</source>
        <translation>Alarm: level %1 dB ≥ threshold %2 dB</translation>
    </message>
    <message>
        <source>噪声评估</source>
        <translation>Noise assessment</translation>
    </message>
    <message>
        <source>阈值 (dB)</source>
        <translation>Threshold (dB)</translation>
    </message>
    <message>
        <source>最短持续时间 (秒)</source>
        <translation>Shortest duration (s)</translation>
    </message>
    <message>
        <source>保存报告</source>
        <translation>Save report</translation>
    </message>
    <message>
        <source>事件</source>
        <translation>Events</translation>
    </message>
    <message>
        <source>PDF 报告 (*.pdf)</source>
        <translation>PDF report (*.pdf)</translation>
    </message>
    <message>
        <source>无法写入报告文件: </source>
        <translation>Cannot write the report file: </translation>
    </message>
    <message>
        <source>点击打开噪声评估</source>
        <translation>Click to open the noise assessment</translation>
    </message>
    <message>
        <source>另有 %1 行未列出</source>
        <translation>%1 more rows not listed</translation>
    </message>
    <message>
        <source>报告不能覆盖记录文件本身: </source>
        <translation>The report cannot replace the recording itself: </translation>
    </message>
    <message>
        <source>昼</source>
        <translation>day</translation>
    </message>
    <message>
        <source>晚</source>
        <translation>evening</translation>
    </message>
    <message>
        <source>夜</source>
        <translation>night</translation>
    </message>
    <message>
        <source>是</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>no</translation>
    </message>
    <message>
        <source>记录文件</source>
        <translation>Recordings</translation>
    </message>
    <message>
        <source>测量覆盖</source>
        <translation>Coverage</translation>
    </message>
    <message>
        <source>跨度</source>
        <translation>Span</translation>
    </message>
    <message>
        <source>已测量</source>
        <translation>Measured</translation>
    </message>
    <message>
        <source>覆盖率 (%)</source>
        <translation>Coverage (%)</translation>
    </message>
    <message>
        <source>时区中不存在的本地时间（按原样保留）</source>
        <translation>Local times the time zone skips (kept as written)</translation>
    </message>
    <message>
        <source>%1 个，自 %2 起</source>
        <translation>%1, from %2</translation>
    </message>
    <message>
        <source>剂量、LEX,8h 与 SEL</source>
        <translation>Dose, LEX,8h and SEL</translation>
    </message>
    <message>
        <source>只计已测量的秒数</source>
        <translation>count measured seconds only</translation>
    </message>
    <message>
        <source>间断（≥ %1 秒）</source>
        <translation>Gaps (≥ %1 s)</translation>
    </message>
    <message>
        <source>间隔 LAeq,T（T = %1 分钟）</source>
        <translation>Intervals LAeq,T (T = %1 min)</translation>
    </message>
    <message>
        <source>C 计权</source>
        <translation>C-weighted</translation>
    </message>
    <message>
        <source>完整</source>
        <translation>Complete</translation>
    </message>
    <message>
        <source>超限</source>
        <translation>Over</translation>
    </message>
    <message>
        <source>限值判定</source>
        <translation>Limit verdicts</translation>
    </message>
    <message>
        <source>小时</source>
        <translation>Hours</translation>
    </message>
    <message>
        <source>LAeq,T 限值</source>
        <translation>LAeq,T limit</translation>
    </message>
    <message>
        <source>Lmax 限值</source>
        <translation>Lmax limit</translation>
    </message>
    <message>
        <source>间隔数</source>
        <translation>Intervals</translation>
    </message>
    <message>
        <source>超限数</source>
        <translation>Over</translation>
    </message>
    <message>
        <source>最高 LAeq,T</source>
        <translation>Highest LAeq,T</translation>
    </message>
    <message>
        <source>超限的间隔</source>
        <translation>Intervals over their limit</translation>
    </message>
    <message>
        <source>余量 (dB)</source>
        <translation>Margin (dB)</translation>
    </message>
    <message>
        <source>已排除（不计入测量，也不是间断）</source>
        <translation>Excluded (not measured, and no gap)</translation>
    </message>
    <message>
        <source>间隔 LAeq,T 图（T = %1 分钟）</source>
        <translation>Chart of LAeq,T (T = %1 min)</translation>
    </message>
    <message>
        <source>LAeq,T (dB)，红色：超限，灰色：间断</source>
        <translation>LAeq,T (dB), red: over the limit, grey: gaps</translation>
    </message>
    <message>
        <source>%1 限值 %2 dB</source>
        <translation>%1 limit %2 dB</translation>
    </message>
    <message>
        <source>间隔</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>%1 分钟</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>限值 LAeq,T</source>
        <translation>Limits LAeq,T</translation>
    </message>
    <message>
        <source>限值 Lmax</source>
        <translation>Limits Lmax</translation>
    </message>
    <message>
        <source>添加记录…</source>
        <translation>Add recordings…</translation>
    </message>
    <message>
        <source>表格</source>
        <translation>Tables</translation>
    </message>
    <message>
        <source>调查</source>
        <translation>Survey</translation>
    </message>
    <message>
        <source>图表</source>
        <translation>Chart</translation>
    </message>
    <message>
        <source>最近 %1 分钟 LAeq：%2 dB</source>
        <translation>LAeq over the last %1 min: %2 dB</translation>
    </message>
    <message>
        <source>不是记录文件、文本文件或电子表格: </source>
        <translation>Not a record, text or spreadsheet file: </translation>
    </message>
    <message>
        <source>%1 与 %2 的时间重叠，一次调查中每一秒只能计一次，未添加。</source>
        <translation>%1 and %2 overlap in time; a survey counts each second once. Nothing was added.</translation>
    </message>
    <message>
        <source>声级 (dB)，柱：LAeq,T，橙色：事件，灰色：间断</source>
        <translation>Level (dB), bars: LAeq,T, orange: events, grey: gaps</translation>
    </message>
    <message>
        <source>%1 与 %2 的时间重叠，重叠的秒数被计了两次。</source>
        <translation>%1 and %2 overlap in time; the seconds they share are counted twice.</translation>
    </message>
</context>
<context>
    <name>SurveyText</name>
    <message>
        <source>交通</source>
        <translation>Traffic</translation>
    </message>
    <message>
        <source>飞机</source>
        <translation>Aircraft</translation>
    </message>
    <message>
        <source>铁路</source>
        <translation>Rail</translation>
    </message>
    <message>
        <source>工业</source>
        <translation>Industry</translation>
    </message>
    <message>
        <source>施工</source>
        <translation>Construction</translation>
    </message>
    <message>
        <source>音乐</source>
        <translation>Music</translation>
    </message>
    <message>
        <source>人声</source>
        <translation>Voices</translation>
    </message>
    <message>
        <source>动物</source>
        <translation>Animals</translation>
    </message>
    <message>
        <source>天气</source>
        <translation>Weather</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>噪声日志</source>
        <translation>Noise diary</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>结束</source>
        <translation>End</translation>
    </message>
    <message>
        <source>时长</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>类别</source>
        <translation>Category</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>排除</source>
        <translation>Excluded</translation>
    </message>
    <message>
        <source>是</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>no</translation>
    </message>
    <message>
        <source>排除的时段</source>
        <translation>Excluded stretches</translation>
    </message>
    <message>
        <source>合计</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>其中已记录而排除的秒数</source>
        <translation>Recorded seconds excluded</translation>
    </message>
    <message>
        <source>校准检查</source>
        <translation>Calibration checks</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>前/后</source>
        <translation>Before/after</translation>
    </message>
    <message>
        <source>参考 (dB)</source>
        <translation>Reference (dB)</translation>
    </message>
    <message>
        <source>测得 (dB)</source>
        <translation>Measured (dB)</translation>
    </message>
    <message>
        <source>偏差 (dB)</source>
        <translation>Deviation (dB)</translation>
    </message>
    <message>
        <source>来源</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>测量后</source>
        <translation>after</translation>
    </message>
    <message>
        <source>测量前</source>
        <translation>before</translation>
    </message>
    <message>
        <source>从仪表读取</source>
        <translation>read from the meter</translation>
    </message>
    <message>
        <source>手动输入</source>
        <translation>typed in</translation>
    </message>
    <message>
        <source>漂移（后 − 前）</source>
        <translation>Drift (after − before)</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>无校准检查</source>
        <translation>no calibration check</translation>
    </message>
    <message>
        <source>超过 0.5 dB：结果不确定（未作修正）</source>
        <translation>beyond 0.5 dB: the results are uncertain (nothing corrected)</translation>
    </message>
    <message>
        <source>在 0.5 dB 以内</source>
        <translation>within 0.5 dB</translation>
    </message>
    <message>
        <source>标记…</source>
        <translation>Mark…</translation>
    </message>
    <message>
        <source>排除此段</source>
        <translation>Exclude this stretch</translation>
    </message>
    <message>
        <source>校准检查…</source>
        <translation>Calibration check…</translation>
    </message>
    <message>
        <source>仪表显示值 (dB)</source>
        <translation>Value on the meter&apos;s display (dB)</translation>
    </message>
    <message>
        <source>校准器声级 (dB)</source>
        <translation>Calibrator&apos;s level (dB)</translation>
    </message>
    <message>
        <source>打开调查…</source>
        <translation>Open survey…</translation>
    </message>
    <message>
        <source>保存调查…</source>
        <translation>Save survey…</translation>
    </message>
    <message>
        <source>立即标记</source>
        <translation>Mark now</translation>
    </message>
    <message>
        <source>删除标记</source>
        <translation>Remove marker</translation>
    </message>
    <message>
        <source>无法写入调查文件: </source>
        <translation>Cannot write the survey file: </translation>
    </message>
    <message>
        <source>调查文件 (*.pzs)</source>
        <translation>Survey files (*.pzs)</translation>
    </message>
    <message>
        <source>从仪表读取校准值需要正在记录</source>
        <translation>Reading the calibrator from the meter needs a recording running</translation>
    </message>
    <message>
        <source>校准读取中 %1/%2</source>
        <translation>Reading the calibrator %1/%2</translation>
    </message>
    <message>
        <source>校准 前 %1 dB  后 %2 dB  漂移 %3 dB</source>
        <translation>Calibration before %1 dB  after %2 dB  drift %3 dB</translation>
    </message>
    <message>
        <source>超出 0.5 dB，结果不确定</source>
        <translation>beyond 0.5 dB, the results are uncertain</translation>
    </message>
    <message>
        <source>保存日记…</source>
        <translation>Save diary…</translation>
    </message>
    <message>
        <source>噪声日记 CSV (*.csv)</source>
        <translation>Noise diary CSV (*.csv)</translation>
    </message>
    <message>
        <source>日记不能覆盖记录文件或调查文件: </source>
        <translation>The diary cannot replace a recording or the survey file: </translation>
    </message>
    <message>
        <source>无法写入日记文件: </source>
        <translation>Cannot write the diary file: </translation>
    </message>
</context>
<context>
    <name>UiText</name>
    <message>
        <source>帮助</source>
        <translation>About</translation>
    </message>
    <message>
        <source>型号: </source>
        <translation>Model: </translation>
    </message>
    <message>
        <source>Pelzo 声学仪器有限公司  版权所有  保留所有权利</source>
        <translation>Pelzo Acoustic Instruments Co., Ltd.  All rights reserved.</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>保存文件</source>
        <translation>Save file</translation>
    </message>
    <message>
        <source>在线记录</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>切换页面</source>
        <translation>Switch page</translation>
    </message>
    <message>
        <source>设置仪表</source>
        <translation>Meter settings</translation>
    </message>
    <message>
        <source>SD卡操作</source>
        <translation>SD card</translation>
    </message>
    <message>
        <source>打印图表</source>
        <translation>Print chart</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>USB设备已被断开,无法连接到设备!</source>
        <translation>The USB device was disconnected; cannot reach the meter!</translation>
    </message>
    <message>
        <source>日期: </source>
        <translation>Date: </translation>
    </message>
    <message>
        <source>  时间: </source>
        <translation>  Time: </translation>
    </message>
    <message>
        <source>  数值: </source>
        <translation>  Level: </translation>
    </message>
    <message>
        <source> 分贝</source>
        <translation> dB</translation>
    </message>
    <message>
        <source>  最大值: </source>
        <translation>  Max: </translation>
    </message>
    <message>
        <source>  最小值: </source>
        <translation>  Min: </translation>
    </message>
    <message>
        <source> USB 连接        </source>
        <translation> USB linked</translation>
    </message>
    <message>
        <source> USB 未连接      </source>
        <translation> USB not linked</translation>
    </message>
    <message>
        <source>正在记录数据,请先停止记录!</source>
        <translation>Recording is running; please stop it first!</translation>
    </message>
    <message>
        <source>没有数据要保存!</source>
        <translation>There is no data to save!</translation>
    </message>
    <message>
        <source>保存文件将停止记录?</source>
        <translation>Saving the file stops the recording. Go on?</translation>
    </message>
    <message>
        <source>该文件不存在！</source>
        <translation>The file does not exist!</translation>
    </message>
    <message>
        <source> 无法打开文件！</source>
        <translation>Cannot open the file!</translation>
    </message>
    <message>
        <source> 信息</source>
        <translation>Information</translation>
    </message>
    <message>
        <source> 不能读取文件 </source>
        <translation>Cannot read the file </translation>
    </message>
    <message>
        <source>警告信息</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>没有可用的文件名</source>
        <translation>no free file name</translation>
    </message>
    <message>
        <source>无法创建记录文件: </source>
        <translation>Cannot create the record file: </translation>
    </message>
    <message>
        <source>无法写入记录文件, 记录已停止: </source>
        <translation>Cannot write the record file, recording stopped: </translation>
    </message>
    <message>
        <source>Excel文件不存在！</source>
        <translation>The spreadsheet file does not exist!</translation>
    </message>
    <message>
        <source> 无法打开Excel文件！</source>
        <translation>Cannot open the spreadsheet file!</translation>
    </message>
    <message>
        <source>应用程序被修改或丢失，无法完成操作！</source>
        <translation>The spreadsheet application was changed or is missing; the operation cannot be completed!</translation>
    </message>
    <message>
        <source>无法启动Excel！</source>
        <translation>Cannot start the spreadsheet application!</translation>
    </message>
    <message>
        <source> 信息 </source>
        <translation>Information</translation>
    </message>
    <message>
        <source>信息</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>文件已经存在!</source>
        <translation>The file cannot be written!</translation>
    </message>
    <message>
        <source>信息提示</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>正在处理数据,请等待.</source>
        <translation>Processing data, please wait.</translation>
    </message>
    <message>
        <source>未能检测到SD卡！</source>
        <translation>No SD card found!</translation>
    </message>
    <message>
        <source>USB 未能正确连接！</source>
        <translation>USB is not connected properly!</translation>
    </message>
    <message>
        <source>不能删除根目录!</source>
        <translation>The root folder cannot be deleted!</translation>
    </message>
    <message>
        <source>确定要删除这个文件吗!</source>
        <translation>Do you really want to delete this file?</translation>
    </message>
    <message>
        <source> 不能写入文件 </source>
        <translation>Cannot write the file </translation>
    </message>
    <message>
        <source> 仪表SD卡文件列表 </source>
        <translation>Files on the meter&apos;s SD card</translation>
    </message>
    <message>
        <source>                      名        称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source> SD卡信息 </source>
        <translation>SD card</translation>
    </message>
    <message>
        <source>类型:</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>Micro SD 卡</source>
        <translation>Micro SD card</translation>
    </message>
    <message>
        <source>文件系统:</source>
        <translation>File system:</translation>
    </message>
    <message>
        <source>已用空间: </source>
        <translation>Used: </translation>
    </message>
    <message>
        <source>字节 </source>
        <translation>bytes</translation>
    </message>
    <message>
        <source>可用空间: </source>
        <translation>Free: </translation>
    </message>
    <message>
        <source>字节</source>
        <translation>bytes</translation>
    </message>
    <message>
        <source>容量:</source>
        <translation>Capacity:</translation>
    </message>
    <message>
        <source>SD 卡</source>
        <translation>SD card</translation>
    </message>
    <message>
        <source>格式化SD卡</source>
        <translation>Format card</translation>
    </message>
    <message>
        <source>文件操作 </source>
        <translation>Files</translation>
    </message>
    <message>
        <source>删除选择文件</source>
        <translation>Delete selected</translation>
    </message>
    <message>
        <source>上传选择文件</source>
        <translation>Copy selected</translation>
    </message>
    <message>
        <source>删除全部文件</source>
        <translation>Delete all</translation>
    </message>
    <message>
        <source>上传全部文件</source>
        <translation>Copy all</translation>
    </message>
    <message>
        <source>打开选择文件</source>
        <translation>Open selected file</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>%1 / %2 字节</source>
        <translation>%1 / %2 bytes</translation>
    </message>
    <message>
        <source>只列出了前 500 项</source>
        <translation>Only the first 500 entries are listed</translation>
    </message>
    <message>
        <source>仪表未连接到电脑！</source>
        <translation>The meter is not connected to the computer!</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source> 仪表设置 </source>
        <translation>Meter</translation>
    </message>
    <message>
        <source>测量档位: </source>
        <translation>Range: </translation>
    </message>
    <message>
        <source>同步时钟</source>
        <translation>Set clock</translation>
    </message>
    <message>
        <source>加权模式: </source>
        <translation>Weighting: </translation>
    </message>
    <message>
        <source>测量速度: </source>
        <translation>Speed: </translation>
    </message>
    <message>
        <source> 曲线图设置 </source>
        <translation>Chart colours</translation>
    </message>
    <message>
        <source>测量值   </source>
        <translation>Level</translation>
    </message>
    <message>
        <source>最大值   </source>
        <translation>Maximum</translation>
    </message>
    <message>
        <source>最小值   </source>
        <translation>Minimum</translation>
    </message>
    <message>
        <source>确认退出</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>退       出</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>已用空间:</source>
        <translation>Used:</translation>
    </message>
    <message>
        <source>可用空间:</source>
        <translation>Free:</translation>
    </message>
    <message>
        <source>可用/已用:</source>
        <translation>Free/used:</translation>
    </message>
    <message>
        <source>记录原码文件[*.pzo]</source>
        <translation>Record files [*.pzo]</translation>
    </message>
    <message>
        <source>文本文件        [*.txt]</source>
        <translation>Text files [*.txt]</translation>
    </message>
    <message>
        <source>文本文件[*.txt]</source>
        <translation>Text files [*.txt]</translation>
    </message>
    <message>
        <source>电子表格文件[*.xls]</source>
        <translation>Spreadsheet files [*.xls]</translation>
    </message>
    <message>
        <source>%1 已存在。
要替换它吗？</source>
        <translation>%1 already exists.
Do you want to replace it?</translation>
    </message>
    <message>
        <source>不能上传根目录!</source>
        <translation>The root folder cannot be uploaded!</translation>
    </message>
    <message>
        <source>不能打开根目录!</source>
        <translation>The root folder cannot be opened!</translation>
    </message>
    <message>
        <source>一次只能打开一个文件!</source>
        <translation>Only one file can be opened at a time!</translation>
    </message>
    <message>
        <source>已上传到 %1 的文件:</source>
        <translation>Files uploaded to %1:</translation>
    </message>
    <message>
        <source>未上传的文件:</source>
        <translation>Files not uploaded:</translation>
    </message>
</context>
</TS>
