// The three side drawers: stage plan, prompt snapshot, and the session's materials and roles.
import { DocumentCard } from './DocumentCard';
import { enteredPlayers, seatedPlayers, documentTitles } from '../feeds/derived';
import type { Decision, RuntimeSnapshot } from '../types';
import { DrawerFrame } from '../../shared/DrawerFrame';

export type SessionDrawerKind = 'plan' | 'prompt' | 'materials';

const titles: Record<SessionDrawerKind, string> = {
  plan: '阶段计划',
  prompt: 'Prompt 快照',
  materials: '本场资料与角色',
};

function summaryOf(decision: Decision): string {
  const reason = decision.plan?.reason;
  return reason ? reason : (decision.error ?? '');
}

export interface SessionDrawerProps {
  kind: SessionDrawerKind;
  snapshot: RuntimeSnapshot;
  decisions: Decision[];
  seats: number | null;
  /** The host holds the session's media, so its pictures and recordings can be shown. */
  resourcesReady: boolean;
  onClose: () => void;
}

export function SessionDrawer({ kind, snapshot, decisions, seats, resourcesReady, onClose }: SessionDrawerProps) {
  return (
    <DrawerFrame title={titles[kind]} onClose={onClose}>
      {kind === 'materials' ? (
        <Materials snapshot={snapshot} seats={seats} resourcesReady={resourcesReady} />
      ) : kind === 'plan' ? (
        <Plan snapshot={snapshot} decisions={decisions} />
      ) : (
        <Prompt snapshot={snapshot} decisions={decisions} />
      )}
    </DrawerFrame>
  );
}

function Materials({
  snapshot,
  seats,
  resourcesReady,
}: {
  snapshot: RuntimeSnapshot;
  seats: number | null;
  resourcesReady: boolean;
}) {
  const entered = enteredPlayers(snapshot);
  const seated = seatedPlayers(snapshot);
  const seatNames = new Map((snapshot.package.content.seats ?? []).map((s) => [s.seatId, s.name]));
  return (
    <>
      <p className="text-gray-200">
        已入场 {entered.length}/{seats ?? 0} · 已选角 {seated.length}
      </p>
      <p className="text-gray-400">
        {entered.length > 0
          ? '玩家在自己的平板选择角色。'
          : '等待玩家在平板点击入场；入场前没有玩家名册，选角前没有角色身份。'}
      </p>
      <ul className="space-y-1">
        {entered.map((p) => (
          <li key={String(p.participantId)} className="rounded border border-gray-800 px-2 py-1 text-gray-300">
            平板 {p.tabletId} · {(p.seatId != null && p.seatId !== '' && seatNames.get(p.seatId)) || '等待选角'}
          </li>
        ))}
      </ul>
      <div className="space-y-2">
        {(snapshot.package.content.documents ?? []).map((doc, index) => (
          <DocumentCard
            key={`${String(doc.documentId)}:${index}`}
            id={snapshot.session.gameSessionId}
            document={doc}
            resourcesReady={resourcesReady}
          />
        ))}
      </div>
    </>
  );
}

function Plan({ snapshot, decisions }: { snapshot: RuntimeSnapshot; decisions: Decision[] }) {
  const docTitles = documentTitles(snapshot);
  return (
    <>
      <p className="text-gray-400">AI 按剧本资料和现场事实决定下一步；以下是已经记录的活动与决定。</p>
      {(snapshot.activities ?? []).map((activity, index) => (
        <div key={`${String(activity.activityId)}:${index}`} className="rounded border border-gray-800 px-3 py-2">
          <p className="text-gray-100">{docTitles.get(activity.documentId) ?? ''}</p>
          <p className="text-xs text-gray-400">{activity.status === 'open' ? '进行中' : '已结束'}</p>
        </div>
      ))}
      {decisions.map((decision, index) => (
        <details key={`${String(decision.decisionId)}:${index}`} className="rounded border border-gray-800 px-3 py-2">
          <summary className="cursor-pointer text-gray-200">{summaryOf(decision)}</summary>
          <pre className="mt-2 whitespace-pre-wrap break-words text-xs text-gray-400">
            {decision.plan ? JSON.stringify(decision.plan, null, 2) : ''}
          </pre>
        </details>
      ))}
    </>
  );
}

function Prompt({ snapshot, decisions }: { snapshot: RuntimeSnapshot; decisions: Decision[] }) {
  return (
    <>
      <p className="text-gray-400">
        本场主持版本 {snapshot.session.promptVersion ?? ''}。此处展示实际保存的模型调用记录与表达上下文。
      </p>
      {decisions.map((decision, index) => (
        <details key={`${String(decision.decisionId)}:${index}`} className="rounded border border-gray-800 px-3 py-2">
          <summary className="cursor-pointer text-gray-200">
            {decision.status} · {decision.model ?? ''} · {summaryOf(decision)}
          </summary>
          <pre className="mt-2 whitespace-pre-wrap break-words text-xs text-gray-400">
            {JSON.stringify(decision, null, 2)}
          </pre>
        </details>
      ))}
    </>
  );
}
