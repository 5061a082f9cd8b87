// The table roster drawer: one row per participant of the session.
import { Check, X } from 'lucide-react';
import { useMemo } from 'react';
import type { RuntimeSnapshot } from '../types';
import { DrawerFrame } from '../../shared/DrawerFrame';
import { tableRoster } from './roster';

export const ROSTER_TEXTS = {
  title: '玩家名册',
  tile: (ready: number, seats: number) => `资源 ${ready}/${seats}`,
  tileHint: '查看玩家名册',
  empty: '本场还没有玩家平板。',
  columns: ['昵称', '角色', '入场', '资源'],
  noNickname: '（未填写昵称）',
  tablet: (id: string) => `平板 ${id}`,
  notChosen: '未选角',
  entered: '已入场',
  notEntered: '未入场',
  ready: '已就绪',
  notReady: '未就绪',
} as const;

function Mark({ yes, yesText, noText }: { yes: boolean; yesText: string; noText: string }) {
  return (
    <span className={`inline-flex items-center gap-1 ${yes ? 'text-emerald-300' : 'text-gray-500'}`}>
      {yes ? <Check size={14} aria-hidden="true" /> : <X size={14} aria-hidden="true" />}
      {yes ? yesText : noText}
    </span>
  );
}

export interface RosterDrawerProps {
  snapshot: RuntimeSnapshot;
  onClose: () => void;
}

export function RosterDrawer({ snapshot, onClose }: RosterDrawerProps) {
  const rows = useMemo(() => tableRoster(snapshot), [snapshot]);
  return (
    <DrawerFrame title={ROSTER_TEXTS.title} onClose={onClose}>
      {rows.length === 0 ? (
        <p className="text-gray-400">{ROSTER_TEXTS.empty}</p>
      ) : (
        <table className="w-full text-left">
          <thead className="text-xs text-gray-500">
            <tr>
              {ROSTER_TEXTS.columns.map((column) => (
                <th key={column} scope="col" className="py-1 font-normal">
                  {column}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr key={String(row.participantId)} className="border-t border-gray-800">
                <td className="py-1.5 pr-2">
                  <p className="text-gray-100">{row.nickname || ROSTER_TEXTS.noNickname}</p>
                  <p className="text-xs text-gray-500">{ROSTER_TEXTS.tablet(String(row.tabletId))}</p>
                </td>
                <td className="py-1.5 pr-2 text-gray-200">{row.seatName ?? ROSTER_TEXTS.notChosen}</td>
                <td className="py-1.5 pr-2">
                  <Mark yes={row.entered} yesText={ROSTER_TEXTS.entered} noText={ROSTER_TEXTS.notEntered} />
                </td>
                <td className="py-1.5">
                  <Mark yes={row.resourcesReady} yesText={ROSTER_TEXTS.ready} noText={ROSTER_TEXTS.notReady} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </DrawerFrame>
  );
}

/** The tile "资源 n/m" that opens the roster. */
export function RosterTile({ ready, seats, onOpen }: { ready: number; seats: number; onOpen: () => void }) {
  return (
    <button
      type="button"
      title={ROSTER_TEXTS.tileHint}
      className="rounded-md border border-gray-800 bg-gray-900 px-3 py-2 text-left text-sm font-medium whitespace-nowrap text-gray-100 hover:border-gray-600"
      onClick={onOpen}
    >
      {ROSTER_TEXTS.tile(ready, seats)}
    </button>
  );
}
